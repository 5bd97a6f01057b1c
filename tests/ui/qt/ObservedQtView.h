/*
 * Records a snapshot of the window's widgets at each forced repaint, then hands control to an
 * optional callback, so a test can follow a run step by step or inject input at a chosen repaint.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QString>

#include "support/ModuleState.h"
#include "ui/qt/QtProgressView.h"
#include "ui/qt/QtProgressWindow.h"

namespace pixadj::test {

// The Qt view, noting what each forced repaint left on the screen.
class ObservedQtView : public QtProgressView {
public:
    struct Shown {
        QString processLine;
        int progressValue = 0;
        // Taken from the module's state, not from a widget, so it can be compared with the bar's
        // value.
        uint32_t progressPercent = 0;
        bool endEnabled = false;
        QString log;
        int lineCount = 0;
        int scrollValue = 0;
        int scrollMaximum = 0;
        bool visible = false;
    };

    void repaintNow(bool erase) override
    {
        QtProgressView::repaintNow(erase);
        QtProgressWindow& shown = window();
        QScrollBar& scroll = *shown.log().verticalScrollBar();
        repaints.push_back({shown.processLine().text(), shown.progressBar().value(), moduleState().progressPercent,
                            shown.endButton().isEnabled(), shown.log().toPlainText(),
                            shown.log().document()->blockCount(), scroll.value(), scroll.maximum(), shown.isVisible()});
        // Called after the push, so the callback finds its own repaint as the last entry and the
        // size as its number.
        if (onRepaint)
            onRepaint(*this);
    }

    std::vector<Shown> repaints;
    std::function<void(ObservedQtView&)> onRepaint;
};

} // namespace pixadj::test
