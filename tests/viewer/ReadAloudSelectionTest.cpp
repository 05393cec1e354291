// The audio menu's second mode: Ctrl+D reads the text selected in the page view with the desktop's speech
// service, a service of the test's own whose sound reaches a null sink that the test records.
#include "bench/MonitorRecording.h"
#include "model/Book.h"
#include "model/Product.h"
#include "platform/audio/SpeechService.h"
#include "platform/pdf/PdfDocument.h"
#include "tests/support/PrivateSpeechService.h"
#include "tests/support/RawPdf.h"
#include "tests/viewer/AnnotationFixture.h"
#include "viewer/BookViewerWindowController.h"
#include "viewer/ModPDFView.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <optional>

namespace
{

using platform::SpeechService;
using Availability = SpeechService::Availability;

const QString hint = QStringLiteral("Marker ønsket tekst. Trykk Ctrl+D for å starte. Trykk Ctrl+Shift+D for å stoppe.");
const QString selectFirst = QStringLiteral("Ingen tekst er markert. Marker ønsket tekst først, og trykk så Ctrl+D.");
const QString noService = QStringLiteral("Markert tekst kan ikke leses opp fordi talesyntese mangler: installer "
                                         "pakkene speech-dispatcher og speech-dispatcher-espeak-ng, og velg Markert "
                                         "tekst på nytt.");

// Connecting lists thousands of voices, which takes seconds on a busy machine.
constexpr int readyLimit = 60000;
constexpr qint64 second = 1'000'000'000;
constexpr qint64 quarterSecond = 250'000'000;

} // namespace

class ReadAloudSelectionTest : public AnnotationFixture
{
protected:
    SpeechService* speech() const { return delegate->speechService(); }

    // The window active with the keyboard in the page view, the audio menu open in the mode chosen from the
    // keyboard.
    void chooseMode(int index)
    {
        viewer->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(viewer->window()));
        if (!viewer->audioMenu()->isVisible())
            viewer->audioButton()->click();
        QComboBox* mode = viewer->audioMenuPopupButton();
        mode->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(mode, index > mode->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(mode->currentIndex(), index);
        view->setFocus(Qt::OtherFocusReason);
    }
    void openInSelectedTextMode()
    {
        ASSERT_NO_FATAL_FAILURE(openOffsetPage());
        ASSERT_NO_FATAL_FAILURE(chooseMode(1));
    }
    bool waitUntilAvailable() const
    {
        return QTest::qWaitFor([this] { return speech()->availability() == Availability::Available; }, readyLimit);
    }

    // A click on the selection takes it away.
    void takeSelectionAway(int page)
    {
        const QPointF selected = view->convertFromPage(view->currentSelection().boundsForPage(page).center(), page);
        mouse(QEvent::MouseButtonPress, selected);
        mouse(QEvent::MouseButtonRelease, selected);
        ASSERT_TRUE(view->currentSelection().isEmpty());
    }
    // Selects with the mouse from the middle of one word of the page to the middle of another, counted in reading
    // order.
    void selectWords(int page, int first, int last)
    {
        if (!view->currentSelection().isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(takeSelectionAway(page));
        }
        const std::vector<platform::PdfTextBox> words = viewer->pdfDocument()->textBoxes(page);
        ASSERT_LT(size_t(last), words.size());
        const QPointF from = view->convertFromPage(words[size_t(first)].bounds.center(), page);
        const QPointF to = view->convertFromPage(words[size_t(last)].bounds.center(), page);
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, (from + to) / 2);
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to);
        ASSERT_FALSE(view->currentSelection().readingText().isEmpty());
    }
    int wordCount(int page) const { return int(viewer->pdfDocument()->textBoxes(page).size()); }
    static void key(Qt::KeyboardModifiers modifiers)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_D, modifiers);
    }
    static void readAloud() { key(Qt::ControlModifier); }
    static void stopReading() { key(Qt::ControlModifier | Qt::ShiftModifier); }

    void expectMenu(const QString& text, bool stop) const
    {
        EXPECT_EQ(viewer->audioMenuTextField()->text(), text);
        EXPECT_FALSE(viewer->audioMenuDownloadButton()->isVisible());
        EXPECT_EQ(viewer->audioMenuStopButton()->isVisible(), stop);
    }
};

// What reaches the null sink: the selection is heard within a second of Ctrl+D, and each way of stopping it (the
// keys, the menu's stop button, closing the window) silences it at once, within a quarter of a second. Those are
// the medians of several: a machine that is very busy holds up the service once in a while. Every reading is
// heard, and no stop lets it go on for a second. Ctrl+D while it reads starts over with the new selection.
TEST_F(ReadAloudSelectionTest, CtrlDReadsTheSelectionAloudAndEveryStopSilencesItAtOnce)
{
    PrivateSpeechService service;
    ASSERT_TRUE(service.isRunning()) << service.log().toStdString();
    ASSERT_NO_FATAL_FAILURE(openInSelectedTextMode());
    ASSERT_TRUE(waitUntilAvailable());
    QElapsedTimer clock;
    clock.start();
    bench::MonitorRecording recording(clock);
    // Sound: louder than 300 of 32768.
    recording.setTones({}, 6000);
    ASSERT_TRUE(recording.start(10));

    struct Reading {
        qint64 startNs = 0;
        std::optional<qint64> stopNs;
    };
    std::vector<Reading> readings;
    const int last = wordCount(pageIndex) - 1;
    const auto read = [&](int first, int lastWord) {
        selectWords(pageIndex, first, lastWord);
        readings.push_back({ clock.nsecsElapsed(), std::nullopt });
        readAloud();
        EXPECT_EQ(speech()->text(), view->currentSelection().readingText());
        EXPECT_EQ(speech()->voiceLanguage(), QStringLiteral("nb"));
        EXPECT_TRUE(viewer->isReadingSelection());
        expectMenu(hint, true);
        ASSERT_TRUE(QTest::qWaitFor([this] { return speech()->state() == SpeechService::State::Reading; }, 10000));
        // Long enough to be heard.
        QTest::qWait(700);
    };
    // Stops as `stop` does, and listens to what follows.
    const auto stopWith = [&](const std::function<void()>& stop) {
        readings.back().stopNs = clock.nsecsElapsed();
        stop();
        EXPECT_EQ(speech()->state(), SpeechService::State::Silent);
        QTest::qWait(1300);
    };

    for (int first = 0; first < 4; ++first) {
        ASSERT_NO_FATAL_FAILURE(read(first, last));
        stopWith([this] {
            stopReading();
            expectMenu(hint, false);
        });
    }
    ASSERT_NO_FATAL_FAILURE(read(0, 5));
    ASSERT_NO_FATAL_FAILURE(read(3, last));
    stopWith([this] {
        viewer->audioMenuStopButton()->click();
        expectMenu(hint, false);
    });
    ASSERT_NO_FATAL_FAILURE(read(2, last));
    stopWith([this] { viewer->performClose(); });
    recording.stop();

    // The first and the last sound heard from one time to another (to the end of the recording for none).
    const auto sounds = [&](qint64 fromNs, std::optional<qint64> toNs) -> std::optional<std::pair<qint64, qint64>> {
        const qint64 end = toNs ? std::min(recording.sampleAt(*toNs), recording.size()) : recording.size();
        std::optional<std::pair<qint64, qint64>> found;
        for (qint64 sample = std::max<qint64>(0, recording.sampleAt(fromNs)); sample < end; ++sample) {
            if (recording.kind(sample) == bench::MonitorRecording::silent)
                continue;
            if (!found)
                found = std::pair { recording.wallAt(sample), qint64(0) };
            found->second = recording.wallAt(sample);
        }
        return found;
    };
    std::vector<qint64> startsNs;
    std::vector<qint64> stopsNs;
    for (size_t i = 0; i < readings.size(); ++i) {
        SCOPED_TRACE(i);
        const Reading& reading = readings[i];
        const auto heard = sounds(reading.startNs, reading.stopNs);
        ASSERT_TRUE(heard.has_value());
        startsNs.push_back(heard->first - reading.startNs);
        if (!reading.stopNs)
            continue;
        const auto after = sounds(*reading.stopNs,
            i + 1 < readings.size() ? std::optional(readings[i + 1].startNs) : std::optional<qint64>());
        stopsNs.push_back(after ? after->second - *reading.stopNs : 0);
        EXPECT_LT(stopsNs.back(), second);
    }
    const auto median = [](std::vector<qint64> values) {
        std::sort(values.begin(), values.end());
        return (values[(values.size() - 1) / 2] + values[values.size() / 2]) / 2;
    };
    ASSERT_EQ(startsNs.size(), 7u);
    ASSERT_EQ(stopsNs.size(), 6u);
    EXPECT_LT(median(startsNs), second) << "median from Ctrl+D to the first sound: " << median(startsNs) / 1'000'000
                                        << " ms";
    EXPECT_LT(median(stopsNs), quarterSecond)
        << "median from a stop to the last sound: " << median(stopsNs) / 1'000'000 << " ms";
}

// The mode names its keys. Ctrl+D with nothing selected reads nothing and says to select text first, opening the
// menu that says so; in the first mode the keys do nothing.
TEST_F(ReadAloudSelectionTest, TheModeNamesItsKeysAndCtrlDWithNothingSelectedSaysToSelectTextFirst)
{
    PrivateSpeechService service;
    ASSERT_TRUE(service.isRunning()) << service.log().toStdString();
    ASSERT_NO_FATAL_FAILURE(openInSelectedTextMode());
    expectMenu(hint, false);
    ASSERT_TRUE(waitUntilAvailable());
    expectMenu(hint, false);

    readAloud();
    EXPECT_EQ(speech()->state(), SpeechService::State::Silent);
    expectMenu(selectFirst, false);

    ASSERT_NO_FATAL_FAILURE(selectWords(pageIndex, 0, 3));
    readAloud();
    EXPECT_NE(speech()->state(), SpeechService::State::Silent);
    expectMenu(hint, true);
    stopReading();
    expectMenu(hint, false);

    // With the menu closed and the selection taken away by a click on it.
    viewer->actionAudioMenuDoneButton();
    ASSERT_FALSE(viewer->audioMenu()->isVisible());
    ASSERT_NO_FATAL_FAILURE(takeSelectionAway(pageIndex));
    readAloud();
    EXPECT_TRUE(viewer->audioMenu()->isVisible());
    EXPECT_EQ(speech()->state(), SpeechService::State::Silent);
    expectMenu(selectFirst, false);

    ASSERT_NO_FATAL_FAILURE(chooseMode(0));
    ASSERT_NO_FATAL_FAILURE(selectWords(pageIndex, 0, 3));
    readAloud();
    EXPECT_EQ(speech()->state(), SpeechService::State::Silent);
    EXPECT_EQ(
        viewer->audioMenuTextField()->text(), QStringLiteral("Et lydspor er tilgjengelig for denne boka (1 MB)."));
}

// Without a speech service the mode says what to install, and Ctrl+D reads nothing and waits for nothing.
TEST_F(ReadAloudSelectionTest, WithoutASpeechServiceTheModeSaysWhatToInstallAndCtrlDReadsNothing)
{
    QTemporaryDir nowhere;
    const QByteArray address = qgetenv("SPEECHD_ADDRESS");
    qputenv("SPEECHD_ADDRESS", "unix_socket:" + nowhere.filePath(QStringLiteral("speechd.sock")).toLocal8Bit());
    ASSERT_NO_FATAL_FAILURE(openInSelectedTextMode());
    ASSERT_TRUE(QTest::qWaitFor([this] { return speech()->availability() == Availability::NoService; }, readyLimit));
    expectMenu(noService, false);

    ASSERT_NO_FATAL_FAILURE(selectWords(pageIndex, 0, 3));
    readAloud();
    EXPECT_EQ(speech()->state(), SpeechService::State::Silent);
    EXPECT_EQ(speech()->availability(), Availability::NoService);
    EXPECT_FALSE(viewer->isReadingSelection());
    expectMenu(noService, false);
    qputenv("SPEECHD_ADDRESS", address);
}

// What is read is the selection as a reader reads it: the lines run on, a word broken at a line end is whole, a
// ligature is its letters; in the voice of the edition's language, or the nearest one.
TEST_F(ReadAloudSelectionTest, WhatIsReadIsTheSelectionAsAReaderReadsItInTheVoiceOfTheEditionsLanguage)
{
    PrivateSpeechService service;
    ASSERT_TRUE(service.isRunning()) << service.log().toStdString();
    // A page whose writer drew "fi" and "fl" with one ligature glyph each.
    const QByteArray content = "BT /F1 14 Tf 50 500 Td (Vi gikk opp p\xE5 fjel-) Tj ET\n"
                               "BT /F1 14 Tf 50 476 Td (let en \x81n dag, og s\xE5 Nord-) Tj ET\n"
                               "BT /F1 14 Tf 50 452 Td (Norge fra \x82yet.) Tj ET\n";
    const QByteArray toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                                 "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                                 "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                 "2 beginbfchar <81> <FB01> <82> <FB02> endbfchar\n"
                                 "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    const QByteArray pdf = rawPdf({ "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode " + pdfReference(6)
            + " >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Length " + QByteArray::number(toUnicode.size()) + " >>\nstream\n" + toUnicode + "endstream" });
    signIn();
    constexpr qint32 mathematicsBook = 1021;
    QFile file(bookFile(mathematicsBook));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    productWithID(mathematics)->mostRecentlyUsedBook()->setDownloaded(true);
    viewer = openBook(mathematics);
    ASSERT_NE(viewer, nullptr);
    view = viewer->pdfView();
    view->setScaleFactor(1.0);
    ASSERT_NO_FATAL_FAILURE(chooseMode(1));
    ASSERT_TRUE(waitUntilAvailable());

    ASSERT_NO_FATAL_FAILURE(selectWords(0, 0, wordCount(0) - 1));
    struct Case {
        const char* language;
        const char* voice;
    };
    for (const Case& c : { Case { "Bokmål", "nb" }, { "Nynorsk", "nb" }, { "Engelsk", "en-US" }, { "Tysk", "de" },
             { "Samisk", "nb" }, { "nb", "nb" }, { "English", "en-US" } }) {
        SCOPED_TRACE(c.language);
        viewer->book()->setLanguage(QString::fromUtf8(c.language));
        readAloud();
        EXPECT_EQ(speech()->text(), QStringLiteral("Vi gikk opp på fjellet en fin dag, og så Nord-Norge fra flyet."));
        EXPECT_EQ(speech()->voiceLanguage(), QString::fromUtf8(c.voice));
        stopReading();
    }
}
