// Markers of user-visible texts that are translated later, away from the
// literal. They change nothing at run time; scripts/update-texts.py reads
// them to put each text into the catalogue template of the domain it is
// looked up in (locale/<domain>.pot). A literal given straight to _(),
// dgettext() or LoadResString needs no marker.
//
//   N_(L"...")   translated in the default domain: by _(), or as a caption,
//                hint or item of a form whose TextDomain is empty
//   DN_(L"...")  translated in the domain "dialogs": the texts of the shared
//                dialogs (TSuiteDialog and the other forms of that domain)
//   RN_(L"...")  passed to LoadResString; catalogued in the domain of the
//                library whose folder holds the file
#pragma once

#define N_(Text) Text
#define DN_(Text) Text
#define RN_(Text) Text
