// The settings a fresh start has, for tests that change them case by case.
#pragma once

namespace velmora::testing {

// Every setting at its default value and no key held.
void use_default_settings();

}  // namespace velmora::testing
