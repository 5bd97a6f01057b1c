#pragma once

namespace pixadj {

// What a view backend reports to the window it shows.
class ProgressViewEvents {
public:
    virtual ~ProgressViewEvents() = default;

    // The dialog is created and about to be shown.
    virtual void onInitDialog() = 0;
    // A timer started with ProgressView::startTimer ticked.
    virtual void onTimer(int timerId) = 0;
    // The window paints (also from inside ProgressView::repaintNow).
    virtual void onPaint() = 0;
    // END pressed, or Esc.
    virtual void onCancel() = 0;
    // The default command: Enter.
    virtual void onDefaultCommand() = 0;
    // The system menu's close, Alt+F4, or a posted close request.
    virtual void onCloseRequest() = 0;
};

} // namespace pixadj
