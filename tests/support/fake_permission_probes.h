#pragma once

#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "platform/permission_probes.h"

namespace skimbolt::testing {

// Answers set by the test; counts the questions so a test can tell what was never asked.
class FakePermissionProbes final : public PermissionProbes {
public:
    bool accessibility = false;
    bool screenCapture = false;
    bool speech = false;
    bool microphone = false;
    // What a request for accessibility switches on.
    bool accessibilityAfterRequest = true;

    int accessibilityRequests = 0;
    int speechQuestions = 0;
    int microphoneQuestions = 0;
    QString lastSpeechLocale;

    // What is missing while `accessibility` is false.
    ControlGap gap = ControlGap::accessibilityBus;
    ControlGap windowControlGap() override { return accessibility ? ControlGap::none : gap; }
    bool screenCaptureAvailable() override { return screenCapture; }
    void requestAccessibility() override {
        ++accessibilityRequests;
        accessibility = accessibilityAfterRequest;
    }
    bool speechAuthorized(const QString& locale) override {
        ++speechQuestions;
        lastSpeechLocale = locale;
        return speech;
    }
    bool microphoneAuthorized() override {
        ++microphoneQuestions;
        return microphone;
    }
    // A sound system slow to list: while set, fresh microphone answers wait for
    // answerMicrophone().
    bool microphoneLate = false;
    std::vector<std::function<void(bool)>> microphoneAsks;
    void microphoneAuthorizedLater(std::function<void(bool)> answer) override {
        if (!microphoneLate) return answer(microphoneAuthorized());
        microphoneAsks.push_back(std::move(answer));
    }
    void answerMicrophone() {
        for (auto& answer : std::exchange(microphoneAsks, {})) answer(microphone);
    }
};

}  // namespace skimbolt::testing
