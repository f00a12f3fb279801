#include "PlayerFixture.h"

#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(TrackOpening, TitleLineShowsTheTitleOrTheFileName) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string title; // bytes as the decoder writes them
        QString path;
        QString shown;
    } table[] = {
        {"title", "Song", "/music/a.mp3", "Song"},
        {"placeholder", "WAVE_FORMAT_PCM", "/music/a.wav", "a.wav"},
        {"placeholder other case", "wave_format_pcm", "/music/a.wav", "wave_format_pcm"},
        {"placeholder prefix", "WAVE_FORMAT_PCMX", "/music/a.wav", "WAVE_FORMAT_PCMX"},
        {"empty", "", "/music/a.mp3", "a.mp3"},
        {"first byte NUL", "\0Hidden"s, "/music/a.mp3", "a.mp3"},
        {"cut at NUL", "Song\0rest"s, "/music/a.mp3", "Song"},
        {"full 128 bytes", std::string(128, 'x'), "/music/a.mp3", QString(128, u'x')},
        {"backslashes", "", "C:\\music\\dir\\b.mp3", "b.mp3"},
        {"mixed separators", "", "C:\\music/dir\\sub/c.mp3", "c.mp3"},
        {"no separator", "", "plain.mp3", "plain.mp3"},
        {"ends in a separator", "", "/music/dir/", ""},
        {"non-ASCII title", "Ça ira — 東京", "/music/a.mp3", QString::fromUtf8("Ça ira — 東京")},
        {"non-ASCII name", "", QString::fromUtf8("/müsik/Ärger ♪.mp3"),
         QString::fromUtf8("Ärger ♪.mp3")},
        {"invalid bytes", "\xff\xfeok", "/music/a.mp3", QString::fromUtf8("\uFFFD\uFFFDok")},
        {"64 two-byte characters",
         [] {
             std::string s;
             for (int i = 0; i < 64; ++i)
                 s += "é";
             return s;
         }(),
         "/music/a.mp3", QString(64, QChar(0xE9))},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        Player p;
        p.fake.openTitle = c.title;
        p.open(c.path);
        EXPECT_EQ(p.w.txtTitle->text(), c.shown);
        EXPECT_EQ(p.w.txtTitle->palette().color(QPalette::Text),
                  QApplication::palette().color(QPalette::ButtonText));
    }
}

TEST(TrackOpening, PathCrossesAsUtf8AndIsReadBackAfterTheCall) {
    Player p;
    p.fake.openPathBack = "/music/short.mp3";
    p.fake.result("open", 0); // read back even when the open fails
    p.w.st.sFileName = QString::fromUtf8("/müsik/lång name.mp3");
    p.w.OpenTrack(false);
    EXPECT_EQ(p.fake.calls.at(0).text, "/müsik/lång name.mp3");
    EXPECT_EQ(p.w.st.sFileName, "/music/short.mp3");
}

TEST(TrackOpening, DecoderSeesThePreviousRecordAndItIsReadBackEvenOnFailure) {
    Player p;
    p.fake.openTitle = "First";
    p.open(QStringLiteral("/music/a.mp3"), 300);
    p.fake.openFill = [](char*, TrackInfo8* info) {
        EXPECT_STREQ(info->Title, "First");
        EXPECT_EQ(info->Length, 300);
        info->Length = 77;
    };
    p.fake.result("open", 0);
    p.w.OpenTrack(false);
    EXPECT_EQ(p.w.st.tInfo.Length, 77);
    EXPECT_EQ(p.w.st.tInfo.Title.size(), 128);
}

TEST(TrackOpening, NewTrackWhilePlayingClosesTheOldOneAndStartsFromZero) {
    Player p;
    p.open(QStringLiteral("/music/a.mp3"), 300);
    p.tick(120);
    p.fake.clear();
    p.dialog->answers.push_back(QStringLiteral("/music/b.mp3"));
    p.fake.openLength = 90;
    p.w.cmdOpen_Click();
    EXPECT_EQ(p.fake.trace({"close", "open", "getState", "play", "seek"}),
              "close open(/music/b.mp3) getState getState play");
    EXPECT_EQ(p.w.hscSeek->value(), 0);
    EXPECT_EQ(p.w.hscSeek->maximum(), 90);
    EXPECT_TRUE(p.timerOn());
}

TEST(TrackOpening, DialogIsSetUpOnEveryUseAndKeepsTheLastName) {
    Player p;
    p.open(QStringLiteral("/music/a.mp3"));
    p.dialog->CancelError = false;
    p.dialog->Filter.clear();
    p.dialog->answers.push_back(std::nullopt);
    p.w.cmdOpen_Click();
    ASSERT_EQ(p.dialog->seen.size(), 2u);
    for (const ScriptedDialog::Seen& seen : p.dialog->seen) {
        EXPECT_TRUE(seen.CancelError);
        EXPECT_EQ(seen.Flags, 4);
        EXPECT_EQ(seen.Filter, "All supported types|*.mp1;*.mp2;*.mp3;*.rmp;*.wav|");
        EXPECT_EQ(seen.FilterIndex, 0);
    }
    EXPECT_EQ(p.dialog->seen[0].FileName, "");
    EXPECT_EQ(p.dialog->seen[1].FileName, "/music/a.mp3");
}

TEST(TrackOpening, CancelLeavesAPlayingTrackAndTheTitleUntouched) {
    Player p;
    p.fake.openTitle = "Playing";
    p.open();
    p.tick(42);
    p.fake.clear();
    p.dialog->answers.push_back(std::nullopt);
    p.w.cmdOpen->click();
    EXPECT_TRUE(p.fake.calls.empty());
    EXPECT_EQ(p.w.txtTitle->text(), "Playing");
    EXPECT_EQ(p.w.st.sFileName, "/music/a.mp3");
    EXPECT_TRUE(p.timerOn());
    EXPECT_TRUE(p.seekEnabled());
    EXPECT_EQ(p.w.hscSeek->value(), 42);
}

TEST(TrackOpening, TickDuringTheOpeningsEventProcessingEndsTheSameWithAndWithoutRepeat) {
    for (bool repeat : {false, true}) {
        SCOPED_TRACE(repeat ? "repeat on" : "repeat off");
        Player p;
        p.open(QStringLiteral("/music/a.mp3"));
        p.tick(50);
        if (repeat)
            p.w.Mn_rep_Click();
        // A tick already queued when the new track opens runs in the opening's event pass.
        p.fake.beforeCall = [&p](const FakeDecoder::Call& call) {
            if (call.name == "open")
                QMetaObject::invokeMethod(
                    &p.w, [&p] { p.w.Timer1_Timer(); }, Qt::QueuedConnection);
        };
        p.dialog->answers.push_back(QStringLiteral("/music/b.mp3"));
        p.fake.clear();
        p.w.cmdOpen_Click();
        EXPECT_EQ(p.fake.count("play"), 1);
        EXPECT_EQ(p.fake.count("seek"), 0);
        EXPECT_EQ(p.fake.state, 1);
        EXPECT_TRUE(p.timerOn());
        EXPECT_TRUE(p.seekEnabled());
        EXPECT_EQ(p.w.hscSeek->value(), 0);
    }
}

} // namespace
