#pragma once

#include "services/service_config.h"

#include <QString>

namespace skysail {

// What skysail-upload --show-config prints: the services file and whether it was read, then
// every key of every service with the value in force and where it came from ("build
// default", "file"), each unusable value with its reason, and the failure a service with
// one gives its uploads.
QString ServiceConfigReport(const ServiceConfig& config);

} // namespace skysail
