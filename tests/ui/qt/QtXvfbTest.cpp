// The Qt window on a real X server: this program runs its QtXvfb tests again
// in a copy of itself under Xvfb (QtUnderDisplay.RunUnderXvfb, the one ctest
// entry of them), which takes screenshots of a finished run and clicks END of
// the pixadj command's window.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QRawFont>
#include <QScreen>

#include "support/EnvironmentValue.h"
#include "support/FakeClock.h"
#include "support/ProcessMaps.h"
#include "support/WorkDir.h"
#include "ui/qt/DialogFont.h"
#include "ui/qt/DialogUnits.h"
#include "ui/qt/QtProgressWindow.h"

#include "QtWindowTest.h"

extern char** environ;

namespace pixadj::test {
namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// ---------------------------------------------------------------- Xvfb

std::string findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream directories(path ? path : "/usr/bin:/bin");
    for (std::string directory; std::getline(directories, directory, ':');) {
        std::string candidate = directory + "/";
        candidate += name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Starts /bin/sh -c command with this environment; -1 when it cannot.
pid_t startShell(const std::string& command)
{
    pid_t pid = -1;
    std::string shell = "/bin/sh";
    std::string flag = "-c";
    char* arguments[] = {shell.data(), flag.data(), const_cast<char*>(command.c_str()), nullptr};
    if (posix_spawn(&pid, shell.c_str(), nullptr, nullptr, arguments, environ) != 0)
        return -1;
    return pid;
}

int waitForExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Blocks until a file of dir contains part, woken by the writes to the
// directory; the bound only ends a test whose program stops writing.
bool waitForFileText(const WorkDir& dir, const std::string& name, const std::string& part)
{
    int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0)
        return false;
    inotify_add_watch(watch, dir.path().c_str(), IN_CLOSE_WRITE | IN_MODIFY);
    std::string seen;
    bool found = false;
    while (!found) {
        std::ifstream file(dir.file(name), std::ios::binary);
        file.seekg(static_cast<std::streamoff>(seen.size()));
        std::size_t from = seen.size() > part.size() ? seen.size() - part.size() : 0;
        seen.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        found = seen.find(part, from) != std::string::npos;
        if (found)
            break;
        pollfd ready{watch, POLLIN, 0};
        char events[4096];
        if (poll(&ready, 1, 60'000) <= 0 || read(watch, events, sizeof events) < 0)
            break;
    }
    close(watch);
    return found;
}

double greyVariance(const QImage& image, const QRect& area)
{
    double sum = 0;
    double squares = 0;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            double grey = qGray(image.pixel(x, y));
            sum += grey;
            squares += grey * grey;
            ++count;
        }
    }
    if (count == 0)
        return 0;
    double mean = sum / count;
    return squares / count - mean * mean;
}

std::string artefactPath(const std::string& name)
{
    QDir().mkpath(PIXADJ_BUILD_DIR "/artefacts");
    return PIXADJ_BUILD_DIR "/artefacts/" + name;
}

// Runs the tests below in a copy of this program under Xvfb.
TEST(QtUnderDisplay, RunUnderXvfb)
{
    if (underXvfb())
        GTEST_SKIP() << "already under Xvfb";
    std::string xvfbRun = findProgram("xvfb-run");
    if (xvfbRun.empty())
        GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
    WorkDir dir;
    // Qt on X11 leaves a block of libdbus behind at exit (its look for a
    // session bus); a sanitizer build must not count it as ours.
    dir.write("leaks.supp", "leak:libdbus-1.so\n");
    std::string leakOptions = "suppressions=" + dir.file("leaks.supp");
    if (const char* options = std::getenv("LSAN_OPTIONS"); options && *options)
        leakOptions = std::string(options) + ":" + leakOptions;
    std::string command = "env -u QT_QPA_PLATFORM LSAN_OPTIONS='" + leakOptions + "' " + std::string(UNDER_XVFB) +
                          "=1 '" + xvfbRun + "' -a -s '-screen 0 1280x1024x24' /proc/" + std::to_string(getpid()) +
                          "/exe --gtest_filter='QtXvfb.*' > '" + dir.file("output.txt") + "' 2>&1";
    pid_t pid = startShell(command);
    ASSERT_GT(pid, 0);
    int status = waitForExit(pid);
    std::string output = readFile(dir.file("output.txt"));
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(contains(output, "[  PASSED  ]")) << output;
    // A filter that matches nothing passes too: the copy must have run them.
    EXPECT_TRUE(contains(output, "[ RUN      ] QtXvfb.")) << output;
    // What each of them did; all of the copy's output when one skipped, to
    // say why.
    if (contains(output, "[  SKIPPED ]")) {
        std::printf("%s", output.c_str());
        return;
    }
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("[       OK ] QtXvfb.") || line.starts_with("[  FAILED  ] QtXvfb."))
            std::printf("%s\n", line.c_str());
    }
}

class QtXvfb : public QtWindowTest {
protected:
    void SetUp() override
    {
        if (!underXvfb())
            GTEST_SKIP() << "runs under Xvfb, from QtUnderDisplay.RunUnderXvfb";
        QtWindowTest::SetUp();
    }
};

// The window at the end of a run, as the X server shows it, in English and
// in Japanese; the Japanese texts drawn with a font that has their glyphs.
// Halfway through the run the screen shows the bar at half its length: the
// forced repaints reach the display while no event is handled.
TEST_F(QtXvfb, ScreenshotsOfAFinishedRun)
{
    struct ScreenshotCase {
        int32_t englishTexts;
        const char* file;
        const char* halfwayFile;
    };
    // The main job's camera, whose defects fill the log.
    EnvironmentValue scenario("PIXADJ_SIM_SCENARIO", PIXADJ_SOURCE_DIR "/examples/scenarios/defects.toml");
    const ScreenshotCase cases[] = {
        {1, "qt-progress-en.png", "qt-progress-halfway-en.png"},
        {0, "qt-progress-ja.png", "qt-progress-halfway-ja.png"},
    };
    for (const ScreenshotCase& c : cases) {
        SCOPED_TRACE(c.file);
        std::remove(dir.file("camera.state").c_str());
        Operator person(Action::ClickEnd, false);
        QImage halfway;
        QRect bar;
        onRepaint = [&](ObservedQtView& observed) {
            if (!halfway.isNull() || observed.repaints.back().progressValue != 50)
                return;
            QtProgressWindow& window = observed.window();
            halfway = window.screen()->grabWindow(window.winId()).toImage();
            bar = window.progressBar().geometry();
        };
        QImage shot;
        QRect processArea;
        QRect logArea;
        QString familyShown;
        QString chosenFamily;
        QString missingGlyphs;
        int japanese = 0;
        person.afterRun = [&](QtProgressWindow& window) {
            // Paints END's enabled look, which the loop would do next.
            window.repaint();
            shot = window.screen()->grabWindow(window.winId()).toImage();
            processArea = window.processLine().geometry();
            logArea = window.log().geometry();
            const QFont& font = window.processLine().font();
            familyShown = QFontInfo(font).family();
            chosenFamily = DialogFont::chooseFamily(DialogFont::installedFamilies());
            QRawFont raw = QRawFont::fromFont(font);
            for (QChar character : window.processLine().text()) {
                if (character.unicode() < 0x80)
                    continue;
                ++japanese;
                if (!raw.isValid() || !raw.supportsCharacter(character))
                    missingGlyphs += character;
            }
        };
        FakeClock clock;
        ASSERT_EQ(run(person, 0, c.englishTexts), 1);

        ASSERT_FALSE(shot.isNull());
        std::string path = artefactPath(c.file);
        EXPECT_TRUE(shot.save(QString::fromStdString(path))) << path;
        EXPECT_GT(greyVariance(shot, shot.rect()), 100.0) << "a blank window";
        EXPECT_GT(greyVariance(shot, processArea), 100.0) << "no process line drawn";
        EXPECT_GT(greyVariance(shot, logArea.adjusted(4, 4, -24, -4)), 100.0) << "no log drawn";
        EXPECT_EQ(familyShown, chosenFamily);
        EXPECT_EQ(japanese > 0, c.englishTexts == 0);
        EXPECT_EQ(missingGlyphs, QString())
            << "no glyphs in " << familyShown.toStdString() << " for " << missingGlyphs.toStdString();

        ASSERT_FALSE(halfway.isNull());
        EXPECT_TRUE(halfway.save(QString::fromStdString(artefactPath(c.halfwayFile))));
        int y = bar.center().y();
        QRgb quarter = halfway.pixel(bar.left() + bar.width() / 4, y);
        QRgb threeQuarters = halfway.pixel(bar.left() + bar.width() * 3 / 4, y);
        EXPECT_GT(std::abs(qGray(quarter) - qGray(threeQuarters)), 20) << "the bar is not drawn at half";
        EXPECT_EQ(shot.pixel(bar.left() + bar.width() / 4, y), quarter) << "the filled part looks alike";
        EXPECT_EQ(shot.pixel(bar.left() + bar.width() * 3 / 4, y), quarter) << "the whole bar is filled";
    }
}

// pixadj run with the Qt window: it shows the dialog from the Qt view plugin,
// runs, shows the outcome and returns the code once END is clicked.
TEST_F(QtXvfb, CommandEndsWhenEndIsClicked)
{
    std::string xdotool = findProgram("xdotool");
    if (xdotool.empty())
        GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    // Where END is: the window's font gives its units.
    QRect end;
    {
        int argc = 1;
        char name[] = "test";
        char* argv[] = {name, nullptr};
        QApplication metrics(argc, argv);
        end = DialogUnits::ofFont(DialogFont::make()).toPixels(7, 243, 342, 20);
    }
    // Under the sanitizers the leak checker's own tracer now and then
    // crashes at the end of a process whose Qt threads are going down, after
    // the run has ended well: this process is not checked for leaks (the
    // console runs are).
    std::string command =
        "cd '" + dir.path() +
        "' && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" PIXADJ_UI=qt PIXADJ_TIME_SCALE=0 exec '" PIXADJ_BUILD_DIR
        "/pixadj' run --driver sim --mode 0 --lang en > output.txt 2>&1";
    pid_t pid = startShell(command);
    ASSERT_GT(pid, 0);

    // The driver closed: the run is in its report, and a click now is
    // taken once END is enabled again.
    bool ran = waitForFileText(dir, "trace.txt", "cmd=7 ");
    EXPECT_TRUE(hasMapped("libpixadj-qt.so", std::to_string(pid)));
    std::string click = "'" + xdotool + "' search --name '^T740 ImageAdjustment software$' mousemove --window %1 " +
                        std::to_string(end.center().x()) + " " + std::to_string(end.center().y()) + " click 1";
    pid_t clicker = ran ? startShell(click) : -1;
    EXPECT_TRUE(ran) << readFile(dir.file("output.txt"));
    EXPECT_EQ(clicker > 0 ? waitForExit(clicker) : -1, 0);
    if (!ran || clicker <= 0)
        kill(pid, SIGTERM);
    int status = waitForExit(pid);

    std::string output = readFile(dir.file("output.txt"));
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(contains(output, "Result: 1 No Error\n")) << output;
}

} // namespace
} // namespace pixadj::test
