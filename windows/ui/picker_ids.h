// Resource and control ids of the estimate picker, its confirmation and the photo picker. The
// resource script and the windows both read them; a test finds each control by the id of its name.
#pragma once

// Dialog templates.
#define IDD_frmEMSSelect 2100
#define IDD_frmAutoAtt 2101
#define IDD_frmImagePicker 2102

// frmEMSSelect
#define IDC_grdQuotes 2110
#define IDC_cmdAttach 2111
#define IDC_cmdRefresh 2112
#define IDC_cmdCancel 2113
#define IDC_lblMode 2114

// frmAutoAtt (its buttons are the dialog's OK and Cancel)
#define IDC_lblInsCo 2120
#define IDC_lblClaimNumber 2121
#define IDC_lblEstDate 2122
#define IDC_lblAmount 2123
#define IDC_lblVehicle 2124
#define IDC_cmdOK IDOK
#define IDC_cmdAutoAttCancel IDCANCEL

// frmImagePicker: img(0..7) and RedBorder(0..7) count up from their first id.
#define IDC_img0 2130
#define IDC_RedBorder0 2140
#define IDC_picContainer 2150
#define IDC_VScroll1 2151
#define IDC_lblSort 2152
#define IDC_Option1_0 2153
#define IDC_Option1_1 2154
#define IDC_Command1 2155
#define IDC_cmdChange 2156
#define IDC_lblStatus 2157
#define IDC_lblInstruct 2158

// Timers.
#define IDT_tmrAutoAttach 1
#define IDT_tmrOneShot 2
