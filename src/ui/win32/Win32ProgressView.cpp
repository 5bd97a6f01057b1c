#include "ui/win32/Win32ProgressView.h"

#include <commctrl.h>

#include <utility>

#include "platform/Clock.h"
#include "platform/windows/SystemError.h"
#include "platform/windows/Utf16.h"
#include "ui/LogGrowth.h"
#include "ui/ProgressViewEvents.h"
#include "ui/win32/ProgressWindowIds.h"

namespace pixadj {

namespace {

// The caption of the run's message boxes: the module's name.
constexpr const wchar_t* MESSAGE_BOX_CAPTION = L"pixadj";

// Posted after the dialog's first paint when timer ticks wait for it.
constexpr UINT WM_DELIVER_HELD_TICKS = WM_APP + 1;

// Lines that come within this time of the log's last paint, while the
// clock waits nothing, wait for a later paint.
constexpr std::chrono::milliseconds LOG_FRAME{16};

// Any object of this module will do to find the module by address.
const char moduleAnchor = 0;

// The module that holds this code and its resources: the DLL when a host
// loaded it, not the host's program.
HINSTANCE moduleHandle()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&moduleAnchor), &module);
    return module;
}

HICON loadIcon(int widthMetric, int heightMetric)
{
    return static_cast<HICON>(LoadImageW(moduleHandle(), MAKEINTRESOURCEW(PIXADJ_IDI_PROGRESS), IMAGE_ICON,
                                         GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric),
                                         LR_DEFAULTCOLOR));
}

// The log takes neither Enter nor Esc, which a multi-line edit would keep
// for itself: the dialog makes them the default command and END whichever
// control has the focus. The edit's own procedure is kept in the control's
// user data.
LRESULT CALLBACK logProc(HWND log, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto editProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(log, GWLP_USERDATA));
    LRESULT result = CallWindowProcW(editProc, log, message, wParam, lParam);
    if (message == WM_GETDLGCODE && lParam) {
        const MSG& key = *reinterpret_cast<const MSG*>(lParam);
        if (key.message == WM_KEYDOWN && (key.wParam == VK_RETURN || key.wParam == VK_ESCAPE))
            result &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
    }
    return result;
}

void leaveEnterAndEscToDialog(HWND log)
{
    SetWindowLongPtrW(log, GWLP_USERDATA, GetWindowLongPtrW(log, GWLP_WNDPROC));
    SetWindowLongPtrW(log, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(logProc));
}

// Centres a window over its owner, or over the work area of its monitor when
// the owner is missing, hidden or minimised, and keeps it inside that work
// area.
void centreWindow(HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    HWND owner = GetWindow(window, GW_OWNER);
    bool overOwner = owner && IsWindowVisible(owner) && !IsIconic(owner);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(overOwner ? owner : window, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT area = monitor.rcWork;
    RECT centre = area;
    if (overOwner)
        GetWindowRect(owner, &centre);
    LONG width = rect.right - rect.left;
    LONG height = rect.bottom - rect.top;
    LONG left = (centre.left + centre.right - width) / 2;
    LONG top = (centre.top + centre.bottom - height) / 2;
    if (left + width > area.right)
        left = area.right - width;
    if (top + height > area.bottom)
        top = area.bottom - height;
    if (left < area.left)
        left = area.left;
    if (top < area.top)
        top = area.top;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The progress bar's class is registered once per process.
void initCommonControls()
{
    static const bool initialised = [] {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
        return InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)initialised;
}

} // namespace

Win32ProgressView::Win32ProgressView()
    : bigIcon_(loadIcon(SM_CXICON, SM_CYICON)), smallIcon_(loadIcon(SM_CXSMICON, SM_CYSMICON))
{
}

Win32ProgressView::~Win32ProgressView()
{
    if (bigIcon_)
        DestroyIcon(bigIcon_);
    if (smallIcon_)
        DestroyIcon(smallIcon_);
}

// Owned by the thread's active window (the host's), which stays disabled
// while the window shows. A dialog that cannot be made (its template
// missing, a desktop without a display) never calls a handler: the
// system's reason is handed back.
std::string Win32ProgressView::runModal(ProgressViewEvents& events)
{
    initCommonControls();
    events_ = &events;
    painted_ = false;
    const INT_PTR ended = DialogBoxParamW(moduleHandle(), MAKEINTRESOURCEW(PIXADJ_IDD_PROGRESS), GetActiveWindow(),
                                          dialogProc, reinterpret_cast<LPARAM>(this));
    const DWORD error = ended == -1 ? GetLastError() : ERROR_SUCCESS;
    dialog_ = nullptr;
    events_ = nullptr;
    timers_.clear();
    heldTicks_.clear();
    if (ended != -1)
        return {};
    return "the progress window could not be created: " + systemErrorText(error);
}

void Win32ProgressView::endModal()
{
    if (dialog_)
        EndDialog(dialog_, IDCANCEL);
}

void Win32ProgressView::startTimer(int timerId, int milliseconds)
{
    UINT period = timerPeriodMs(static_cast<uint32_t>(milliseconds));
    withDialog([this, timerId, period] {
        if (SetTimer(dialog_, static_cast<UINT_PTR>(timerId), period, nullptr))
            timers_.insert(timerId);
    });
}

void Win32ProgressView::killTimer(int timerId)
{
    withDialog([this, timerId] {
        KillTimer(dialog_, static_cast<UINT_PTR>(timerId));
        timers_.erase(timerId);
        heldTicks_.erase(timerId);
    });
}

void Win32ProgressView::postCloseRequest()
{
    if (dialog_)
        PostMessageW(dialog_, WM_CLOSE, 0, 0);
}

void Win32ProgressView::setCaption(const std::string& caption)
{
    withDialog([this, caption] {
        changed();
        SetWindowTextW(dialog_, toUtf16(caption).c_str());
    });
}

void Win32ProgressView::setProcessLine(const std::string& text)
{
    withDialog([this, text] {
        if (processLine_ == text)
            return;
        changed();
        SetDlgItemTextW(dialog_, PIXADJ_IDC_PROCESS_LINE, toUtf16(text).c_str());
        processLine_ = text;
    });
}

void Win32ProgressView::setProgressRange(int minimum, int maximum)
{
    withDialog([this, minimum, maximum] {
        changed();
        SendDlgItemMessageW(dialog_, PIXADJ_IDC_PROGRESS, PBM_SETRANGE32, static_cast<WPARAM>(minimum),
                            static_cast<LPARAM>(maximum));
    });
}

void Win32ProgressView::setProgressStep(int step)
{
    withDialog(
        [this, step] { SendDlgItemMessageW(dialog_, PIXADJ_IDC_PROGRESS, PBM_SETSTEP, static_cast<WPARAM>(step), 0); });
}

void Win32ProgressView::setProgressPosition(int position)
{
    withDialog([this, position] {
        if (position_ == position)
            return;
        changed();
        SendDlgItemMessageW(dialog_, PIXADJ_IDC_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(position), 0);
        position_ = position;
    });
}

// New lines wait for the next paint; any other text is given at once.
void Win32ProgressView::setLogText(const std::string& text)
{
    withDialog([this, text] {
        wantedLog_ = text;
        if (!LogGrowth::extends(logText_, text))
            applyLog();
    });
}

// Only what the log grew by is added to the control (LogGrowth), at the end
// of the text the control holds, whose length the view keeps.
void Win32ProgressView::applyLog()
{
    if (!logLeft())
        return;
    HWND log = control(PIXADJ_IDC_LOG);
    if (LogGrowth::extends(logText_, wantedLog_)) {
        const std::wstring added = toUtf16(wantedLog_.substr(logText_.size()));
        SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(logLength_), static_cast<LPARAM>(logLength_));
        SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(added.c_str()));
        logLength_ += added.size();
    } else {
        const std::wstring text = toUtf16(wantedLog_);
        SetWindowTextW(log, text.c_str());
        logLength_ = text.size();
    }
    logText_ = wantedLog_;
    logPainted_ = std::chrono::steady_clock::now();
}

// The log control is given what was left and painted with its end in view,
// as the window's paint leaves it; within a paint, the paint shows it.
void Win32ProgressView::paintLeftLog()
{
    if (!dialog_ || !logLeft())
        return;
    applyLog();
    if (inPaint_)
        return;
    SendDlgItemMessageW(dialog_, PIXADJ_IDC_LOG, EM_LINESCROLL, 0, static_cast<LPARAM>(logLineCount()));
    RedrawWindow(dialog_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// What was left of the log goes into its control first, so that the paint
// that shows the change shows it too.
void Win32ProgressView::changed()
{
    applyLog();
}

int Win32ProgressView::logLineCount() const
{
    if (!dialog_)
        return 0;
    return static_cast<int>(SendDlgItemMessageW(dialog_, PIXADJ_IDC_LOG, EM_GETLINECOUNT, 0, 0));
}

void Win32ProgressView::scrollLog(int lines)
{
    withDialog(
        [this, lines] { SendDlgItemMessageW(dialog_, PIXADJ_IDC_LOG, EM_LINESCROLL, 0, static_cast<LPARAM>(lines)); });
}

void Win32ProgressView::setEndEnabled(bool enabled)
{
    withDialog([this, enabled] {
        if (endEnabled_ == enabled)
            return;
        changed();
        EnableWindow(control(IDCANCEL), enabled ? TRUE : FALSE);
        endEnabled_ = enabled;
    });
}

// The dialog's face is invalidated (erased when asked) and painted at once,
// which runs the window's paint handler; then every control whose change
// invalidated it. Before this returns, the window shows all that changed.
void Win32ProgressView::repaintNow(bool erase)
{
    if (!dialog_)
        return;
    leavingLog_ = logLeft() && logPainted_ && std::chrono::steady_clock::now() - *logPainted_ < LOG_FRAME &&
                  Clock::current().waitsFree();
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOCHILDREN | (erase ? RDW_ERASE : 0u));
    leavingLog_ = false;
    RedrawWindow(dialog_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Win32ProgressView::showMessageBox(const std::string& text, MessageIcon icon)
{
    paintLeftLog();
    UINT type = MB_OK | (icon == MessageIcon::Stop ? MB_ICONSTOP : 0u);
    MessageBoxW(dialog_, toUtf16(text).c_str(), MESSAGE_BOX_CAPTION, type);
}

void Win32ProgressView::withDialog(std::function<void()> action)
{
    if (dialog_)
        action();
    else
        pending_.push_back(std::move(action));
}

INT_PTR CALLBACK Win32ProgressView::dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* view = reinterpret_cast<Win32ProgressView*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        view->initialise(dialog);
        return TRUE;
    }
    auto* view = reinterpret_cast<Win32ProgressView*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (!view || view->dialog_ != dialog)
        return FALSE;
    return view->handleMessage(message, wParam, lParam);
}

// The icon first, then what was set before the dialog existed, then the
// window's own initialisation; the dialog is then centred as a modal dialog
// of the host's framework is. The focus goes to the first control that
// takes it (the log).
void Win32ProgressView::initialise(HWND dialog)
{
    dialog_ = dialog;
    SendMessageW(dialog_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
    SendMessageW(dialog_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
    // Text added to the log is not bound by the limit on typed text.
    SendDlgItemMessageW(dialog_, PIXADJ_IDC_LOG, EM_SETLIMITTEXT, 0, 0);
    leaveEnterAndEscToDialog(control(PIXADJ_IDC_LOG));
    logText_.clear();
    logLength_ = 0;
    wantedLog_.clear();
    logPainted_.reset();
    processLine_.reset();
    position_.reset();
    endEnabled_.reset();
    std::vector<std::function<void()>> pending;
    pending.swap(pending_);
    for (const std::function<void()>& action : pending)
        action();
    events_->onInitDialog();
    centreWindow(dialog_);
}

INT_PTR Win32ProgressView::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_PAINT:
        paint();
        return TRUE;
    case WM_TIMER:
        if (!timers_.count(static_cast<int>(wParam)))
            return FALSE;
        tick(static_cast<int>(wParam));
        return TRUE;
    case WM_DELIVER_HELD_TICKS:
        deliverHeldTicks();
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        if (LOWORD(wParam) == IDCANCEL) {
            events_->onCancel();
            return TRUE;
        }
        if (LOWORD(wParam) == IDOK) {
            events_->onDefaultCommand();
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        events_->onCloseRequest();
        return TRUE;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(bigIcon_);
    default:
        return FALSE;
    }
}

// The dialog's default painting (its background, erased when asked), the
// log's new text unless this repaint leaves it, then the window's paint
// handler.
void Win32ProgressView::paint()
{
    PAINTSTRUCT paintStruct;
    BeginPaint(dialog_, &paintStruct);
    EndPaint(dialog_, &paintStruct);
    if (!painted_) {
        painted_ = true;
        // From now on the dialog's erasing leaves its controls alone, so
        // that a repaint paints only the controls that changed. (Its first
        // erasing covers them all, as they were never painted.)
        SetWindowLongPtrW(dialog_, GWL_STYLE, GetWindowLongPtrW(dialog_, GWL_STYLE) | WS_CLIPCHILDREN);
        // Posted: the paint is on the screen before a held tick runs.
        if (!heldTicks_.empty())
            PostMessageW(dialog_, WM_DELIVER_HELD_TICKS, 0, 0);
    }
    inPaint_ = true;
    if (!leavingLog_)
        applyLog();
    events_->onPaint();
    inPaint_ = false;
}

// The run happens in a tick's handler: the window goes back to the modal
// loop with all of its log painted.
void Win32ProgressView::tick(int timerId)
{
    if (!painted_) {
        heldTicks_.insert(timerId);
        return;
    }
    events_->onTimer(timerId);
    paintLeftLog();
}

// A handler may kill a held timer meanwhile, which drops its tick.
void Win32ProgressView::deliverHeldTicks()
{
    while (!heldTicks_.empty()) {
        int timerId = *heldTicks_.begin();
        heldTicks_.erase(heldTicks_.begin());
        events_->onTimer(timerId);
        paintLeftLog();
    }
}

} // namespace pixadj
