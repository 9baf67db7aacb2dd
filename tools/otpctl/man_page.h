// The manual page, written from the same CLI11 definitions that --help prints, so the two never disagree.
#ifndef OTPCTL_MAN_PAGE_H
#define OTPCTL_MAN_PAGE_H

#include <CLI/CLI.hpp>
#include <string>

namespace otpctl {

// otpctl(1) in man(7) form: name, synopsis, description, the global options, each command with its arguments,
// exit status and reasons, environment, files, the JSON keys of every command, status codes and examples. `app`
// is the fully declared command line; `version` and `date` go in the page's footer.
std::string ManPage(const CLI::App& app, const std::string& version, const std::string& date);

}  // namespace otpctl

#endif  // OTPCTL_MAN_PAGE_H
