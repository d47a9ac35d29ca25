/*
 * Resource ids shared by the .rc files and the code.
 */
#ifndef RESOURCES_RESOURCE_IDS_H
#define RESOURCES_RESOURCE_IDS_H

/* String ids of the cancel notice; error descriptions use their status. */
#define IDS_CANCELED_TEXT 4097
#define IDS_CANCELED_CAPTION 4098
#define IDS_UNDEFINED_ERROR 65535

/*
 * Dialog templates.  They are stored under upper-case names (ZEDADAVAPROCESS,
 * ZEDADAVACANCEL, ERRORMSG in resources/dialogs.rc); the code asks for them in
 * mixed case, which the resource loader matches without regard to case.
 */
#define IDD_PROGRESS "ZeDadavaProcess"        /* progress, no Cancel button */
#define IDD_PROGRESS_CANCEL "ZeDadavaCancel"  /* progress with Cancel */
#define IDD_ERROR_MESSAGE "ErrorMsg"          /* number and description */

/* Labels that the code never addresses; 65535 in the template. */
#define IDC_STATIC (-1)

/* Items of both progress dialogs. */
#define IDC_PROGRESS_FRAME 100   /* black frame the bar is drawn inside */
#define IDC_PROGRESS_PERCENT 101 /* "0%" at first, then the last percentage */
/* Items of the progress dialog with Cancel. */
#define IDC_CANCEL_FLAG 200      /* hidden check box: checked once Cancel was pressed */
#define IDC_CANCEL_BUTTON 2      /* the Cancel push button: the Cancel command, IDCANCEL */

/* Items of the error dialog. */
#define IDC_ERROR_NUMBER 200      /* four hexadecimal digits */
#define IDC_ERROR_DESCRIPTION 201 /* the status's description */
#define IDC_ERROR_OK 1            /* the OK push button, IDOK */

#endif /* RESOURCES_RESOURCE_IDS_H */
