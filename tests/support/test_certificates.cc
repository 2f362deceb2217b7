/*
 * Runs the openssl tool three times: for a self-signed authority, for a server key with its
 * signing request, and for the certificate that the authority signs from that request. Each step's
 * files feed the last one, so the order is fixed.
 */
#include "tests/support/test_certificates.h"

#include <fstream>

#include "tests/support/dataup_server.h"

namespace brisken::testing {

bool MakeTestCertificates(const std::string& dir, TestCertificates* out) {
  const std::string openssl = "/usr/bin/openssl";
  const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                       "-nodes"};
  // The temporary stream closes at the end of this statement, so the file is complete before
  // openssl reads it.
  std::ofstream(dir + "/ext.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
  std::vector<std::string> ca = {
      openssl,         "req",   "-x509", "-keyout", dir + "/ca.key",      "-out",
      dir + "/ca.pem", "-days", "2",     "-subj",   "/CN=Brisken Test CA"};
  // The key options go in after "-x509", where they split no option from its value; "-nodes"
  // leaves the key unencrypted, so nothing asks for a passphrase.
  ca.insert(ca.begin() + 3, ec.begin(), ec.end());
  std::vector<std::string> csr = {
      openssl, "req",          "-keyout", dir + "/server.key", "-out", dir + "/server.csr",
      "-subj", "/CN=localhost"};
  csr.insert(csr.begin() + 2, ec.begin(), ec.end());
  std::vector<std::string> sign = {openssl,
                                   "x509",
                                   "-req",
                                   "-in",
                                   dir + "/server.csr",
                                   "-CA",
                                   dir + "/ca.pem",
                                   "-CAkey",
                                   dir + "/ca.key",
                                   "-CAcreateserial",
                                   "-out",
                                   dir + "/server.pem",
                                   "-days",
                                   "2",
                                   "-extfile",
                                   dir + "/ext.cnf"};
  std::string ignored;
  for (const auto& argv : {ca, csr, sign}) {
    // On the first failure *out stays untouched, though files may already be in dir.
    if (RunProgram(argv, &ignored) != 0) return false;
  }
  *out = {dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
  return true;
}

}  // namespace brisken::testing
