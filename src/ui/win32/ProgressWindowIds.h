#pragma once

// Resource and control ids of the progress window, shared by
// ProgressWindow.rc and the code. Plain macros: the resource compiler reads
// this file too. END is the cancel command, IDCANCEL (2).

#define PIXADJ_IDD_PROGRESS 138
#define PIXADJ_IDI_PROGRESS 128

#define PIXADJ_IDC_PROCESS_LINE 1028
#define PIXADJ_IDC_LOG 1032
#define PIXADJ_IDC_PROGRESS 1056
