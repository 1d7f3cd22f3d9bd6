#pragma once

#include "platform/user_alert.h"

namespace skimbolt {

// Shows an alert as a modal message box in front of every other window.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    int present(const UserAlert& alert) override;
};

}  // namespace skimbolt
