#include "httppost/registration.h"

#include "httppost/pellam.h"

namespace pellam {

std::vector<RegistryEntry> ClassRegistration(const std::string& library_path) {
  const std::string clsid = GuidText(kClsidAsyncCtl);
  const std::string cls = "CLSID\\" + clsid;
  const std::string prog = kProgId;
  const std::string vprog = kVersionIndependentProgId;
  return {
      {prog, "", kClassDescription},
      {prog + "\\CLSID", "", clsid},
      {vprog, "", kClassDescription},
      {vprog + "\\CLSID", "", clsid},
      {vprog + "\\CurVer", "", prog},
      {cls, "", kClassDescription},
      {cls + "\\ProgID", "", prog},
      {cls + "\\VersionIndependentProgID", "", vprog},
      {cls + "\\Programmable", "", std::nullopt},
      {cls + "\\InprocServer32", "", library_path},
      {cls + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {cls + "\\TypeLib", "", GuidText(kLibidPellam)},
  };
}

std::vector<std::string> ClassRegistrationKeys() {
  return {"CLSID\\" + GuidText(kClsidAsyncCtl), kProgId, kVersionIndependentProgId};
}

}  // namespace pellam
