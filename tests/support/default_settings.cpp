#include "default_settings.h"

#include <string>

#include "instrument.h"
#include "settings.h"

namespace velmora::testing {

void use_default_settings() {
    configure.clear();
    for (const ConfigureAttr& attr : configure_attr) {
        configure[std::string(attr.key)] = attr.default_value;
    }
    pressed_key.clear();
}

}  // namespace velmora::testing
