/*
 * Looks each text up in the catalogue texts\<domain>.mo beside the executable and collects those
 * not found.
 */
#include "platform/rtl/Win.h"
#include "platform/i18n/TextCheck.h"
#include "platform/i18n/GetText.h"
#include "platform/i18n/MoFile.h"
#include "platform/rtl/CmdLine.h"

#include <algorithm>

std::vector<std::wstring> UncataloguedTexts(const std::wstring& Domain, const std::vector<std::wstring>& Texts) {
  const std::wstring exe = ParamStr(0);
  TMoFile catalogue;
  // The result is not tested: a failed load leaves the catalogue empty, and each non-empty text is
  // then reported as missing.
  catalogue.LoadFromFile(exe.substr(0, exe.find_last_of(L'\\') + 1) + L"texts\\" +
                         (Domain.empty() ? GetTextDomain() : Domain) + L".mo");
  std::vector<std::wstring> missing;
  std::wstring found;
  for (const std::wstring& text : Texts)
    if (!text.empty() && !catalogue.Find(text, found) &&
        std::find(missing.begin(), missing.end(), text) == missing.end())
      missing.push_back(text);
  return missing;
}
