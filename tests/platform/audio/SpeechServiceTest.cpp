#include "platform/audio/SpeechService.h"
#include "tests/support/PrivateSpeechService.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <libspeechd.h>

#include <atomic>

namespace
{

using platform::SpeechService;
using Availability = SpeechService::Availability;

// Connecting lists thousands of voices, which takes seconds on a busy machine.
constexpr int readyLimit = 60000;

bool waitFor(const std::function<bool()>& condition, int milliseconds = readyLimit)
{
    return QTest::qWaitFor(condition, milliseconds);
}

// Another program of the desktop that speaks through the same service, as a screen reader does: what
// happened to its message.
struct ScreenReader {
    static inline std::atomic<int> began = 0;
    static inline std::atomic<int> ended = 0;
    static inline std::atomic<int> cancelled = 0;

    static void notified(size_t, size_t, SPDNotificationType type)
    {
        (type == SPD_EVENT_BEGIN ? began : type == SPD_EVENT_END ? ended : cancelled)++;
    }

    explicit ScreenReader(const QString& socketPath)
    {
        SPDConnectionAddress address {};
        QByteArray path = socketPath.toLocal8Bit();
        address.method = SPD_METHOD_UNIX_SOCKET;
        address.unix_socket_name = path.data();
        char* error = nullptr;
        connection = spd_open2("screen-reader", "main", nullptr, SPD_MODE_THREADED, &address, 0, &error);
        std::free(error);
        if (!connection)
            return;
        connection->callback_begin = connection->callback_end = connection->callback_cancel = notified;
        spd_set_notification_on(connection, SPD_BEGIN);
        spd_set_notification_on(connection, SPD_END);
        spd_set_notification_on(connection, SPD_CANCEL);
        spd_set_language(connection, "nb");
    }
    ~ScreenReader()
    {
        if (connection)
            spd_close(connection);
    }

    SPDConnection* connection = nullptr;
};

} // namespace

// What the service reads begins and ends by itself; stopping it silences it and leaves the speech of other
// programs alone: a screen reader's message, which ours waited behind, is read to its end.
TEST(SpeechService, ReadsToTheEndAndAStopSilencesOnlyItsOwnSpeech)
{
    PrivateSpeechService daemon;
    ASSERT_TRUE(daemon.isRunning()) << daemon.log().toStdString();
    SpeechService speech(daemon.socketPath());
    speech.start();
    ASSERT_TRUE(waitFor([&] { return speech.availability() == Availability::Available; }));

    const SpeechService::Request short_ = speech.say(QStringLiteral("Det var en gang."), { QLocale::NorwegianBokmal });
    EXPECT_NE(short_, 0u);
    EXPECT_EQ(speech.request(), short_);
    ASSERT_TRUE(waitFor([&] { return speech.state() == SpeechService::State::Reading; }));
    ASSERT_TRUE(waitFor([&] { return speech.state() == SpeechService::State::Silent; }));
    EXPECT_EQ(speech.request(), 0u);
    EXPECT_EQ(speech.availability(), Availability::Available);

    ScreenReader reader(daemon.socketPath());
    ASSERT_NE(reader.connection, nullptr);
    ASSERT_GT(spd_say(reader.connection, SPD_MESSAGE,
                  "Skjermleseren leser denne meldingen helt til den er ferdig, ord for ord."),
        0);
    ASSERT_TRUE(waitFor([] { return ScreenReader::began > 0; }));
    const SpeechService::Request waiting
        = speech.say(QStringLiteral("Et lite fjell som sto der lenge."), { QLocale::NorwegianBokmal });
    EXPECT_NE(waiting, short_);
    EXPECT_EQ(speech.state(), SpeechService::State::Waiting);
    speech.stop();
    EXPECT_EQ(speech.state(), SpeechService::State::Silent);
    ASSERT_TRUE(waitFor([] { return ScreenReader::ended + ScreenReader::cancelled > 0; }));
    EXPECT_EQ(ScreenReader::ended, 1);
    EXPECT_EQ(ScreenReader::cancelled, 0);
    // Ours never began after it.
    EXPECT_EQ(speech.state(), SpeechService::State::Silent);
}

// The voice of the first language asked for that the service has; the service's default voice for none.
TEST(SpeechService, ReadsInTheVoiceOfTheFirstLanguageItHas)
{
    PrivateSpeechService daemon;
    ASSERT_TRUE(daemon.isRunning()) << daemon.log().toStdString();
    SpeechService speech(daemon.socketPath());
    speech.start();
    ASSERT_TRUE(waitFor([&] { return speech.availability() == Availability::Available; }));

    struct Case {
        std::vector<QLocale::Language> languages;
        const char* voice;
    };
    const std::vector<Case> cases = {
        { { QLocale::NorwegianBokmal }, "nb" },
        // No Nynorsk voice: the Bokmål one.
        { { QLocale::NorwegianNynorsk, QLocale::NorwegianBokmal }, "nb" },
        { { QLocale::NorthernSami, QLocale::NorwegianBokmal }, "nb" },
        { { QLocale::LuleSami, QLocale::NorwegianBokmal }, "smj" },
        { { QLocale::German, QLocale::NorwegianBokmal }, "de" },
        // Voices of several countries: the language's main one.
        { { QLocale::English, QLocale::NorwegianBokmal }, "en-US" },
        { { QLocale::French, QLocale::NorwegianBokmal }, "fr-FR" },
        { { QLocale::Faroese }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice);
        speech.say(QStringLiteral("Hei."), c.languages);
        EXPECT_EQ(speech.voiceLanguage(), QString::fromLatin1(c.voice));
        ASSERT_TRUE(waitFor([&] { return speech.state() == SpeechService::State::Silent; }));
    }
}

// A service that is missing is found so without the caller waiting for it; nothing is read then.
TEST(SpeechService, AMissingServiceIsReportedAndNothingWaitsForIt)
{
    QTemporaryDir nowhere;
    SpeechService speech(nowhere.filePath(QStringLiteral("speechd.sock")));
    QSignalSpy changes(&speech, &SpeechService::changed);
    speech.start();
    EXPECT_EQ(speech.availability(), Availability::Starting);
    ASSERT_TRUE(waitFor([&] { return speech.availability() == Availability::NoService; }));
    EXPECT_EQ(changes.size(), 2);

    EXPECT_EQ(speech.say(QStringLiteral("Hei."), { QLocale::NorwegianBokmal }), 0u);
    EXPECT_EQ(speech.state(), SpeechService::State::Silent);
    EXPECT_EQ(speech.request(), 0u);
}

// A service with no sound server to play through begins reading and never ends: the watchdog ends the wait, and
// the next text tries again, on a new connection, and is found not read as well.
TEST(SpeechService, AServiceThatNeverEndsIsFoundNotRespondingAndTheNextTextConnectsAnew)
{
    PrivateSpeechService daemon(PrivateSpeechService::Sound::None);
    ASSERT_TRUE(daemon.isRunning()) << daemon.log().toStdString();
    SpeechService speech(daemon.socketPath());
    speech.start();
    ASSERT_TRUE(waitFor([&] { return speech.availability() == Availability::Available; }));

    speech.say(QStringLiteral("Hei."), { QLocale::NorwegianBokmal });
    ASSERT_TRUE(waitFor([&] { return speech.availability() == Availability::NotResponding; }));
    EXPECT_EQ(speech.state(), SpeechService::State::Silent);
    EXPECT_EQ(speech.request(), 0u);

    const SpeechService::Request again = speech.say(QStringLiteral("Hallo."), { QLocale::NorwegianBokmal });
    EXPECT_NE(again, 0u);
    EXPECT_EQ(speech.availability(), Availability::Available);
    EXPECT_EQ(speech.state(), SpeechService::State::Waiting);
    ASSERT_TRUE(waitFor([&] { return speech.availability() == Availability::NotResponding; }));
    EXPECT_EQ(speech.state(), SpeechService::State::Silent);
}
