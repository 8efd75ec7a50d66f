// The sample channel (res/channels/sample) packed into an installer for a
// simulated machine, and the [services] section that sends such an installer
// to the local services.
#pragma once

#include <string>

#include "support/services.h"

namespace testsupport::sim {

// Copies the sample channel's install_res into `folder`, puts `company` and
// `source` into its installconfig.ini and appends `extraIni`, then packs it
// with zentrel-pack into a copy of the PE `image`; returns the packed file.
std::string PackSampleChannel(const std::string& folder, const std::string& image, int company,
                              int source, const std::string& extraIni);

// "[services]" naming `services` for the configuration, the collector and
// the city services.
std::string ServicesSection(const LocalServices& services);

}  // namespace testsupport::sim
