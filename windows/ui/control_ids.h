// The dialog templates and control ids of the program's windows. The resource script and the code
// share them, and a test finds each control by its id. Controls carry their names from the window
// designs (cboFormat_0, cmdCancel ...); control arrays take consecutive ids. Each window owns a
// block of 100 ids: 1000 setup, 1100 folder picker, 1200 format chooser, 1300 transfer window,
// 1400 origin question; 1500 to 1999 belong to the estimate picker, its confirmation and the photo
// picker (their ids live in headers of their own).
#pragma once

// Dialog templates.
#define IDD_frmLocalSetup 100
#define IDD_frmSelDir 101
#define IDD_frmFormats 102
#define IDD_frmIO 103
#define IDD_frmOrigin 104

// frmLocalSetup. The folder boxes and their "..." buttons follow the form's order of boxes:
// import 0-4, export 0-4, PDF 0-1, MIE delivery, MIE retrieval, workfiles.
#define IDC_cboFormat_0 1000
#define IDC_cboPDF 1005
#define IDC_chkMonitor 1006
#define IDC_lblVersion 1007
#define IDC_cmdSave 1008
#define IDC_lblMIE1 1009
#define IDC_lblMIE2 1010
#define IDC_lblWorkfiles 1011
#define IDC_lblHeading_0 1012
#define IDC_lblHeading_1 1013
#define IDC_lblHeading_2 1014
#define IDC_lblFormat 1015
#define IDC_lblPath 1016
#define IDC_lblDriver 1017
#define IDC_lblMonitor 1018
#define IDC_txtFolder_0 1020
#define IDC_txtImportPath_0 1020
#define IDC_txtExportPath_0 1025
#define IDC_txtPDFPath_0 1030
#define IDC_txtMIEDelivery 1032
#define IDC_txtMIERetrieval 1033
#define IDC_txtWorkfiles 1034
#define IDC_cmdBrowse_0 1040
#define IDC_cmdFind_0 1040
#define IDC_cmdExFind_0 1045
#define IDC_cmdPDF_0 1050
#define IDC_cmdMIEDelivery 1052
#define IDC_cmdMIERetrieval 1053
#define IDC_cmdWorkfiles 1054

// frmSelDir
#define IDC_lblDrive 1100
#define IDC_Drive1 1101
#define IDC_lblDirTitle 1102
#define IDC_Dir1 1103
#define IDC_lblSelPath 1104

// frmFormats
#define IDC_chkFormat_0 1200

// frmIO
#define IDC_lblMessage 1300
#define IDC_lblClaimNumber 1301
#define IDC_lblPolicyNumber 1302
#define IDC_lblInsCo 1303
#define IDC_picStatus 1304
#define IDC_lblCancel 1305

// The origin question
#define IDC_lblQuestion 1400
#define IDC_cmdAllow 1401
#define IDC_cmdDeny 1402
#define IDC_cmdAlways 1403
#define IDC_imgQuestion 1404

// The tray icon's menu
#define IDM_actSetup 2000
#define IDM_actEstimates 2001
#define IDM_actPhotos 2002
#define IDM_actAbout 2003
#define IDM_actQuit 2004

// Shared by every window: OK and Cancel are the dialog's own.
#define IDC_cmdOK 1
#define IDC_cmdCancel 2
