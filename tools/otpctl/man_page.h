// The manual page, written from the same CLI11 definitions that --help prints, so the two never disagree.
#ifndef OTPCTL_MAN_PAGE_H
#define OTPCTL_MAN_PAGE_H

#include <CLI/CLI.hpp>
#include <string>

namespace otpctl {

// otpctl(1) in man(7) form: name, synopsis, description, the global options, each command with its arguments,
// and the exit statuses. `app` is the fully declared command line; `version` goes in the page's footer.
std::string ManPage(const CLI::App& app, const std::string& version);

}  // namespace otpctl

#endif  // OTPCTL_MAN_PAGE_H
