#include "platform/audio/Mp3AudioPlayer.h"
#include "tools/standin/SampleLibrary.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace
{

bool waitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 10000);
}

// Plays the second phrase of the recorded speech to its end: it plays, its time goes on from where it
// started, and it ends by itself at the end of the sound.
void playTheSecondPhrase(bool expectAudioOutput)
{
    const std::unique_ptr<platform::Mp3AudioPlayer> player
        = platform::Mp3AudioPlayer::fromData(standin::SampleLibrary::speechRecording());
    ASSERT_NE(player, nullptr);
    const double start = standin::SampleLibrary::firstPhraseEnd;
    player->setCurrentTime(start);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), start);
    player->play();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->hasAudioOutput(), expectAudioOutput);
    ASSERT_TRUE(waitFor([&] { return player->currentTime() > start + 0.2; }));
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(waitFor([&] { return !player->isPlaying(); }));
    EXPECT_GE(player->currentTime(), player->duration() - 0.3);
}

} // namespace

// The tests run with a private sound server whose only output is a null sink (scripts/with-pulse-null.sh).
TEST(Mp3AudioPlayer, PlaysToTheAudioOutputFromItsStartTimeUntilTheSoundEnds)
{
    ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull())
        << "no audio output: run the tests through scripts/with-pulse-null.sh";
    playTheSecondPhrase(true);
}

TEST(Mp3AudioPlayer, StopKeepsWhereItGotToAndPlayStartsFromThere)
{
    const std::unique_ptr<platform::Mp3AudioPlayer> player
        = platform::Mp3AudioPlayer::fromData(standin::SampleLibrary::speechRecording());
    ASSERT_NE(player, nullptr);
    player->play();
    ASSERT_TRUE(waitFor([&] { return player->currentTime() > 0.1; }));
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    const double reached = player->currentTime();
    EXPECT_GT(reached, 0.1);
    player->play();
    EXPECT_TRUE(player->isPlaying());
    EXPECT_GE(player->currentTime(), reached);
    player->setCurrentTime(0.5);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_LT(player->currentTime(), reached + 0.5);
}

TEST(Mp3AudioPlayer, DataWithoutSoundMakesNoPlayer)
{
    EXPECT_EQ(platform::Mp3AudioPlayer::fromData(QByteArray()), nullptr);
    EXPECT_EQ(platform::Mp3AudioPlayer::fromData(QByteArray(2048, 'x')), nullptr);
}

// Run by the test below in a process that finds no sound server.
TEST(DISABLED_Mp3AudioPlayerWithoutOutput, KeepsTimeWithoutAnAudioOutput)
{
    ASSERT_TRUE(QMediaDevices::defaultAudioOutput().isNull());
    playTheSecondPhrase(false);
}

TEST(Mp3AudioPlayer, WithoutAnAudioOutputItKeepsTimeAsIfItPlayed)
{
    QTemporaryDir runtime;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No sound server to be found: not the one of the test run, nor any other.
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + runtime.path() + "/none");
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { "--gtest_filter=DISABLED_Mp3AudioPlayerWithoutOutput.*", "--gtest_also_run_disabled_tests" });
    ASSERT_TRUE(child.waitForFinished(30000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
