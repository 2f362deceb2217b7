// A throw-away certificate authority and a server certificate it signed for 127.0.0.1 and
// localhost, made with the openssl tool, for tests of HTTPS.
#pragma once

#include <string>

namespace brisken::testing {

struct TestCertificates {
  std::string ca_pem, server_pem, server_key;
};

// Writes the files into dir; false when the openssl tool fails.
bool MakeTestCertificates(const std::string& dir, TestCertificates* out);

}  // namespace brisken::testing
