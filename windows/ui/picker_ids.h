// Resource and control ids of the estimate picker, its confirmation and the photo picker (ids 1500
// to 1999 of the program's windows). The resource script and the windows both read them; a test
// finds each control by the id of its name.
#pragma once

// Dialog templates.
#define IDD_frmEMSSelect 110
#define IDD_frmAutoAtt 111
#define IDD_frmImagePicker 112

// frmEMSSelect
#define IDC_grdQuotes 1500
#define IDC_cmdAttach 1501
#define IDC_cmdRefresh 1502
// cmdCancel: the dialog's own Cancel (below), so that Escape and the close box cancel too.
#define IDC_lblMode 1504

// frmAutoAtt; lblInsCo and lblClaimNumber as the transfer window numbers its labels of the same
// names.
#define IDC_lblInsCo 1303
#define IDC_lblClaimNumber 1301
#define IDC_lblEstDate 1602
#define IDC_lblAmount 1603
#define IDC_lblVehicle 1604

// frmImagePicker: img(0..7) and RedBorder(0..7) count up from their first id.
#define IDC_img0 1700
#define IDC_RedBorder0 1710
#define IDC_picContainer 1720
#define IDC_VScroll1 1721
#define IDC_lblSort 1722
#define IDC_Option1_0 1723
#define IDC_Option1_1 1724
#define IDC_Command1 1725
#define IDC_cmdChange 1726
#define IDC_lblStatus 1727
#define IDC_lblInstruct 1728

// Shared by every window: OK and Cancel are the dialog's own.
#define IDC_cmdOK 1
#define IDC_cmdCancel 2

// Timers.
#define IDT_tmrAutoAttach 1
#define IDT_tmrOneShot 2
