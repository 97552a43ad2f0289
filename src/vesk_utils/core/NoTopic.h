#pragma once
namespace vesk {
// Placeholder so that the topic list is never empty.
class NoTopic {};
}  // namespace vesk
