#pragma once

#include <QString>
#include <optional>

#include "platform/permission_probes.h"

namespace skimbolt {

// Whether a pocketsphinx model folder holds what a decoder needs to load: an acoustic model
// (mdef, means, variances, transition_matrices, none empty) and a pronunciation dictionary.
bool speechModelLoads(const QString& modelFolder);

// The accessibility bus's switch (org.a11y.Status.IsEnabled on org.a11y.Bus); nothing when
// the bus cannot be asked.
namespace AccessibilityBus {
std::optional<bool> isEnabled();
bool setEnabled(bool enabled);
}  // namespace AccessibilityBus

}  // namespace skimbolt
