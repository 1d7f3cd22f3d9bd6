#include "platform/linux/speech/speaker_warp.h"

#include <algorithm>
#include <cmath>

#include "platform/linux/speech/kept_numbers.h"

namespace skimbolt {

WarpedFrontEnd::WarpedFrontEnd(ps_decoder_t* decoder, double warp) : warp_(warp) {
    cmd_ln_t* config = decoder ? ps_get_config(decoder) : nullptr;
    if (!config) return;
    // The library keeps one warp of each kind for the whole process, set as a front end is made
    // and read as it builds its filters: front ends are made one at a time, each with its warp
    // given (given none, the library forgot the last one's figures in part, and a later front end
    // given that same warp again was made with none).
    static std::mutex oneAtATime;
    const std::lock_guard guard(oneAtATime);
    cmd_ln_set_str_r(config, "-warp_type", "inverse_linear");
    cmd_ln_set_str_r(config, "-warp_params", QByteArray::number(warp, 'f', 3).constData());
    fe_ = fe_init_auto_r(config);
    if (!fe_) return;
    width_ = fe_get_output_size(fe_);
    block_ = static_cast<mfcc_t**>(ckd_calloc_2d(kBlock, size_t(width_), sizeof(mfcc_t)));
}

WarpedFrontEnd::~WarpedFrontEnd() {
    if (block_) ckd_free_2d(block_);
    if (fe_) fe_free(fe_);
}

void WarpedFrontEnd::start() {
    if (fe_) fe_start_utt(fe_);
}

template <typename Each>
void WarpedFrontEnd::frames(const int16* samples, size_t count, bool last, Each each) {
    if (!fe_) return;
    while (count > 0) {
        int32 made = kBlock, firstFrame = 0;
        const size_t before = count;
        if (fe_process_frames(fe_, &samples, &count, block_, &made, &firstFrame) < 0) return;
        if (made > 0) each(made);
        if (made == 0 && count == before) break;  // too few samples left for a frame
    }
    if (!last) return;
    int32 made = 0;
    fe_end_utt(fe_, block_[0], &made);
    if (made > 0) each(made);
}

void WarpedFrontEnd::feed(ps_decoder_t* decoder, const int16* samples, size_t count) {
    frames(samples, count, false,
           [&](int32 made) { ps_process_cep(decoder, block_, made, FALSE, FALSE); });
}

void WarpedFrontEnd::finish(ps_decoder_t* decoder) {
    frames(nullptr, 0, true,
           [&](int32 made) { ps_process_cep(decoder, block_, made, FALSE, FALSE); });
}

std::vector<mfcc_t> WarpedFrontEnd::features(const QByteArray& samples) {
    std::vector<mfcc_t> all;
    start();
    frames(reinterpret_cast<const int16*>(samples.constData()),
           size_t(samples.size()) / sizeof(int16), true, [&](int32 made) {
               all.insert(all.end(), block_[0], block_[0] + size_t(made) * size_t(width_));
           });
    return all;
}

SpeakerWarp::SpeakerWarp(QString file, size_t leastHeardAgain)
    : file_(std::move(file)), leastHeardAgain_(leastHeardAgain) {}

double SpeakerWarp::get() {
    std::lock_guard guard(lock_);
    if (!read_ && !file_.isEmpty()) {
        read_ = true;
        // Only a warp this build may choose: anything else is a broken write or another build's.
        const auto read = readKeptNumbers(file_);
        if (read && read->size() == 1 &&
            std::any_of(kCandidates.begin(), kCandidates.end(),
                        [&](double c) { return std::abs(c - read->front()) < 1e-6; }))
            warp_ = read->front();
    }
    return warp_;
}

void SpeakerWarp::put(double warp) {
    std::lock_guard guard(lock_);
    read_ = true;
    warp_ = warp;
    if (!file_.isEmpty()) keepNumbers(file_, {warp});
}

bool SpeakerWarp::heard() {
    std::lock_guard guard(lock_);
    if (++heard_ < nextRound_) return false;
    // Each kept utterance once until there are enough to choose, ever more rarely after.
    nextRound_ = heard_ < leastHeardAgain_ ? heard_ + RecentUtterances::kUtterances : heard_ * 2;
    return true;
}

void SpeakerWarp::heardAgain(double warp, double confidences, size_t utterances) {
    std::lock_guard guard(lock_);
    auto& [sum, count] = heardAgain_[warp];
    sum += confidences;
    count += utterances;
}

double SpeakerWarp::chosen() {
    const double current = get();
    std::map<double, double> confidence;
    {
        std::lock_guard guard(lock_);
        for (const auto& [warp, figures] : heardAgain_) {
            if (figures.second < leastHeardAgain_) return current;
            confidence[warp] = figures.first / double(figures.second);
        }
    }
    return choose(current, confidence);
}

double SpeakerWarp::choose(double current, const std::map<double, double>& confidence) {
    const auto now = confidence.find(current);
    if (now == confidence.end()) return current;
    const auto best =
        std::max_element(confidence.begin(), confidence.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    return best->second >= now->second + kMargin ? best->first : current;
}

void RecentUtterances::keep(const QByteArray& samples) {
    kept_.push_back(samples.left(kLongest));
    if (kept_.size() > kUtterances) kept_.pop_front();
}

}  // namespace skimbolt
