#pragma once

#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace skimbolt {

// Sends what the user wrote in the feedback screen to the product web service. Keeps no state.
namespace FeedbackService {

enum class Category { bug, feature, marketing, other };

// Every category, in the order the screen lists them.
inline constexpr std::array<Category, 4> allCategories{Category::bug, Category::feature,
                                                       Category::marketing, Category::other};

QString rawValue(Category category);
std::optional<Category> categoryFromRawValue(const QString& raw);

// Posts the message as a form to <base>/feedback.php. Call on the main thread; `completion`
// runs exactly once, later, on the main thread, with true when the service answered with a
// status from 200 to 399.
void send(const QString& message, Category category, const QString& email,
          std::function<void(bool)> completion);

// Judges one reply: `status` is the HTTP status, 0 when no HTTP response arrived;
// `transportError` the failure below HTTP, when there was one. Logs the outcome and hands the
// result to `completion` on the main thread.
void handleFeedbackReply(int status, const std::optional<QString>& transportError,
                         std::function<void(bool)> completion);

}  // namespace FeedbackService

}  // namespace skimbolt
