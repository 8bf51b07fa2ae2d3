// PDF text through poppler-cpp (loader 1000, and the preview of Pages documents): the text of every page in
// reading order. A document that needs a password, or whose pages hold no text (scans), gives no text and
// a message. poppler's error printer is its one global setting: it is silenced once, under std::call_once,
// before the first document is opened; poppler keeps its other global state behind its own lock.
#include "base/extract/CExtractSandbox.h"
#include "base/extract/ZuExtractDetail.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

namespace zu::extract_detail {

namespace {

void IgnorePopplerMessage(const std::string&, void*) {}

void SilencePoppler()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { poppler::set_debug_error_function(IgnorePopplerMessage, nullptr); });
}

} // namespace

void ExtractPdf(const CSource& src, CContext& ctx)
{
    if (ctx.Isolated()) {
        CExtractSandbox::Run(CExtractSandbox::ELoader::Pdf, src, ctx);
    } else {
        ExtractPdfHere(src, ctx);
    }
}

void ExtractPdfHere(const CSource& src, CContext& ctx)
{
    SilencePoppler();
    CExtractResult& out = ctx.Out();
    std::unique_ptr<poppler::document> pDoc;
    // A file within the expanded bound is read through the descriptor already open (poppler never opens a
    // path that might have been swapped for a FIFO since); a larger one is left to poppler's own reads.
    std::string sBytes, sError;
    std::string_view sData = src.sMem;
    if (!src.InMemory() && src.nSize <= std::min<int64_t>(ctx.MaxExpanded(), INT_MAX)) {
        if (!ReadPrefix(src, src.nSize, sBytes, sError)) {
            out.bNoOpen = true;
            ctx.AddMessage(sError);
            return;
        }
        sData = sBytes;
    }
    if (src.InMemory() || !sBytes.empty() || src.nSize == 0) {
        if (sData.size() > static_cast<size_t>(INT_MAX)) {
            out.bNoData = true;
            ctx.AddMessage("The PDF is too large to read from memory");
            return;
        }
        pDoc.reset(poppler::document::load_from_raw_data(sData.data(), static_cast<int>(sData.size())));
    } else {
        pDoc.reset(poppler::document::load_from_file(src.sPath));
    }
    if (!pDoc) {
        out.bNoData = true;
        ctx.AddMessage("The PDF could not be read (damaged, or not a PDF)");
        return;
    }
    if (pDoc->is_locked()) {
        out.bNoData = true;
        ctx.AddMessage("The PDF is encrypted and needs a password; only its name is indexed");
        return;
    }
    const size_t nCap = ctx.TextCap();
    const int nPages = pDoc->pages();
    bool bAnyText = false;
    for (int i = 0; i < nPages; ++i) {
        if (ctx.Canceled()) {
            ctx.NoteCanceled();
            break;
        }
        std::unique_ptr<poppler::page> pPage(pDoc->create_page(i));
        if (!pPage) {
            continue;
        }
        poppler::byte_array utf8 = pPage->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
        std::string_view sPage(utf8.data(), utf8.size());
        while (!sPage.empty() && (sPage.back() == ' ' || sPage.back() == '\n' || sPage.back() == '\r' ||
                                  sPage.back() == '\f' || sPage.back() == '\t')) {
            sPage.remove_suffix(1);
        }
        if (IsBlank(sPage)) {
            continue;
        }
        bAnyText = true;
        const size_t nStart = out.sText.size();
        if (!out.sText.empty()) {
            out.sText += "\n\n";
        }
        out.sText.append(sPage);
        ctx.PieceDone(std::string_view(out.sText).substr(nStart));
        if (out.sText.size() > nCap) {
            out.bPartial = true;
            ctx.AddMessage(fmt::format("The text was cut after page {} of {}", i + 1, nPages));
            break;
        }
    }
    if (!bAnyText && !ctx.Canceled()) {
        out.bNoData = true;
        ctx.AddMessage(nPages > 0 ? "The PDF has no text layer" : "The PDF has no pages");
    }
}

} // namespace zu::extract_detail
