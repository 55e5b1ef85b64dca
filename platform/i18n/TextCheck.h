// Checks of the texts that forms translate against the catalogue templates,
// for tests.
//
// The build compiles every template locale/<domain>.pot, each text
// translated to itself, into texts\<domain>.mo beside the executables. A
// form's texts are gathered by walking its components with a translator
// that records what it is given and changes nothing; a text the template of
// the form's domain lacks has no marker, the marker of another domain, or
// was added without regenerating the templates (scripts/update-texts.py).
#pragma once
#include <string>
#include <vector>

// The texts of Texts that are not in the template of Domain (empty: the
// default domain), each once, in their order; empty texts are never missing.
// A domain without a template lacks every text.
std::vector<std::wstring> UncataloguedTexts(const std::wstring& Domain, const std::vector<std::wstring>& Texts);

// The texts of Form (captions, hints, items, ...) missing from the template
// of its TextDomain. Form must not have translated itself yet: construct it
// without AfterConstruction (TFormPtr<T> f(new T)).
template <class TFormClass>
std::vector<std::wstring> UncataloguedFormTexts(TFormClass& Form) {
  std::vector<std::wstring> texts;
  auto record = [&texts](const std::wstring& Text) {
    texts.push_back(Text);
    return Text;
  };
  Form.ForEach([&record](auto* Component) { Component->TranslateTexts(record); });
  return UncataloguedTexts(Form.TextDomain, texts);
}
