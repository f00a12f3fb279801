#include "LibraryDecoder.h"
#include "frmMain.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// The real library, noting where the dancer stood at every frame.
class WatchedLibrary : public LibraryDecoder {
  public:
    std::function<void()> onFrame;

    void getSpectrum(int32_t* specA, int32_t* specB) override {
        if (onFrame)
            onFrame();
        LibraryDecoder::getSpectrum(specA, specB);
    }
};

TEST(LibraryDance, BeatsAndCymbalsMoveTheDancer) {
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    WatchedLibrary library;
    ASSERT_NE(library.init(), 0);
    library.setFftWindow(3);

    frmMain w(library);
    std::set<int> heights, poses, places;
    int frames = 0;
    library.onFrame = [&] {
        ++frames;
        heights.insert(w.st.iDancerY);
        poses.insert(w.st.iDancerFrame);
        places.insert(w.st.iDancerX);
    };
    w.show();
    w.Mn_vak_Click();
    w.st.sFileName = QStringLiteral(ZEMPLAY_FIXTURE_DIR "/beat.wav");
    QTimer::singleShot(2600, &w, [&] { w.cmdStop_Click(); });
    w.OpenTrack(false); // plays, and the dancer runs until the stop
    EXPECT_NE(w.st.bOpened, 0);
    library.close();
    library.free();

    EXPECT_GT(frames, 20);
    EXPECT_GE(heights.size(), 4u);
    EXPECT_GE(poses.size(), 3u);
    EXPECT_GE(places.size(), 3u);
}

} // namespace
