#pragma once

#include <pocketsphinx.h>

#include <QByteArray>
#include <QString>
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace skimbolt {

// A decoder's features computed from audio with a frequency warp of our own choosing, fed to
// it as cepstra: the decoder's own front end takes its warp once, when the decoder is built,
// and building one takes seconds. Made from the decoder's own settings otherwise, so unwarped
// it gives the features the decoder's own front end would.
class WarpedFrontEnd {
public:
    WarpedFrontEnd(ps_decoder_t* decoder, double warp);
    ~WarpedFrontEnd();
    WarpedFrontEnd(const WarpedFrontEnd&) = delete;
    WarpedFrontEnd& operator=(const WarpedFrontEnd&) = delete;

    double warp() const { return warp_; }
    bool valid() const { return fe_ != nullptr; }

    // One utterance, fed as ps_process_raw would feed it: start() as the decoder's utterance
    // starts, finish() before it ends.
    void start();
    void feed(ps_decoder_t* decoder, const int16* samples, size_t count);
    void finish(ps_decoder_t* decoder);

    // The features of each frame of a whole utterance, one after another: the decoder takes
    // frames from one block of memory.
    std::vector<mfcc_t> features(const QByteArray& samples);
    int width() const { return width_; }

private:
    // Runs `each` on every block of frames `samples` give, then on the last one at the end.
    template <typename Each>
    void frames(const int16* samples, size_t count, bool last, Each each);

    static constexpr int kBlock = 64;
    double warp_;
    fe_t* fe_ = nullptr;
    mfcc_t** block_ = nullptr;
    int width_ = 0;
};

// How far a speaker's voice lies from the acoustic model's, as the frequency warp of the
// features under which the phrase engine is surest of what the speaker says: a high voice, whose
// formants lie above the model's, is heard better with its frequencies drawn in. The phrase
// decoder keeps the speaker's last utterances (RecentUtterances) and, after every 8th utterance of
// a launch until a warp can be chosen, then the 48th, 96th …, hears them again under each warp of
// kCandidates. What every warp made of
// all utterances heard again so far counts; once there are kLeastHeardAgain of them, a warp is
// taken when it makes the engine surer by kMargin than the one in use. Kept in `file` across
// launches when one is given. Any thread.
class SpeakerWarp {
public:
    static constexpr double kNone = 1.0;
    // Few, far apart: among many close ones, one was always a little surer by chance.
    static constexpr std::array<double, 4> kCandidates{0.9, 1.0, 1.1, 1.2};
    static constexpr double kMargin = 0.05;
    // Eight utterances said too little (names of nothing among them): the warp went back and
    // forth.
    static constexpr size_t kLeastHeardAgain = 24;

    explicit SpeakerWarp(QString file = QString(), size_t leastHeardAgain = kLeastHeardAgain);

    double get();
    void put(double warp);

    // Counts an utterance the phrase decoder heard; true when the kept ones are due to be heard
    // again.
    bool heard();
    // What hearing `utterances` again under `warp` gave: the sum of their confidences.
    void heardAgain(double warp, double confidences, size_t utterances);
    // The warp to use after a round of hearing again.
    double chosen();

    // The warp to use, given the mean confidence each candidate warp gave what was heard again,
    // while `current` is in use.
    static double choose(double current, const std::map<double, double>& confidence);

private:
    std::mutex lock_;
    const QString file_;
    bool read_ = false;
    double warp_ = kNone;
    size_t heard_ = 0;
    const size_t leastHeardAgain_;
    size_t nextRound_ = 8;
    std::map<double, std::pair<double, size_t>> heardAgain_;  // confidences' sum, utterances
};

// The speaker's last kUtterances utterances, each as heard, at most kLongest.
class RecentUtterances {
public:
    static constexpr size_t kUtterances = 8;
    // Longer ones say little more of the voice and cost more to hear again.
    static constexpr qsizetype kLongest = 16000 * 2 * 6;

    void keep(const QByteArray& samples);
    std::vector<QByteArray> kept() const { return {kept_.begin(), kept_.end()}; }

private:
    std::deque<QByteArray> kept_;
};

}  // namespace skimbolt
