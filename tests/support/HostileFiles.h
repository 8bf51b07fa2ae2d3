// Builders of hostile documents for the tests: small files that expand to very much (a PDF page whose
// content stream inflates to hundreds of MB, a docx whose document.xml is tens of MB), written without ever
// holding the expanded bytes.
#pragma once

#include <cstdint>
#include <string>

namespace zu::test {

// A PDF of two pages: the first holds the text sFirstPageText, the second a Flate-compressed content
// stream of about nInflatedBytes that draws one short word over and over (the file stays small: a few KB a
// hundred MB).
std::string PdfWithInflatingPage(const std::string& sFirstPageText, int64_t nInflatedBytes);

// A docx whose word/document.xml holds sLeadText in its first paragraph and then about nXmlBytes of short
// paragraphs of one word.
std::string DocxWithLargeXml(const std::string& sLeadText, int64_t nXmlBytes);

// The peak resident memory of this process in bytes (VmHWM), and a reset of it to the present size.
int64_t PeakResidentBytes();
void ResetPeakResident();

} // namespace zu::test
