/*
 * Turns the embedded PNG bytes of a theme into a wxImage at the first request for it and keeps the
 * outcome in function-local statics, from which callers borrow a pointer.
 */
#include "views/BackgroundPictures.h"

#include <memory>

#include <wx/image.h>
#include <wx/mstream.h>

#include "views/BackgroundData.h"

namespace {

std::unique_ptr<wxImage> Decode(const unsigned char* data, std::size_t size) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream stream(data, size);
    auto image = std::make_unique<wxImage>();
    if (!image->LoadFile(stream, wxBITMAP_TYPE_PNG) || !image->IsOk()) return nullptr;
    return image;
}

}  // namespace

const wxImage* BackgroundPicture(bool dark) {
    static std::unique_ptr<wxImage> pictures[2];
    static bool tried[2] = {false, false};
    const int k = dark ? 1 : 0;
    if (!tried[k]) {
        // Marked before decoding, so a picture that fails to decode is not tried again at the next
        // call; its slot stays null.
        tried[k] = true;
        pictures[k] = dark ? Decode(kBackgroundDarkPng, sizeof kBackgroundDarkPng)
                           : Decode(kBackgroundLightPng, sizeof kBackgroundLightPng);
    }
    return pictures[k].get();
}
