// How the library's answers are shown: the header block, the status table and their JSON forms, shared by the
// commands and the demo.
#ifndef OTPCTL_VIEWS_H
#define OTPCTL_VIEWS_H

#include <ostream>
#include <vector>

#include "otp_access.h"
#include "output.h"

namespace otpctl {

Json HeaderJson(unsigned int position, const HeaderView& header);
void PrintHeader(std::ostream& out, unsigned int position, const HeaderView& header, const std::string& indent = "");

Json StatusJson(unsigned int position, const PositionStatus& status);
// One row per position: POS NAME SUPPORT STATUS LENGTH STORED BY.
Table StatusTable(const std::vector<unsigned int>& positions, const std::vector<PositionStatus>& statuses);

// Upper-case hex, as fuse IDs are shown.
std::string UpperHex(const uint8_t* data, size_t length);

}  // namespace otpctl

#endif  // OTPCTL_VIEWS_H
