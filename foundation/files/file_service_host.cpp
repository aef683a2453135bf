/*
 * Supplies the fallback answers of the host interface and keeps two independent atomic pointers,
 * one to the installed host and one to the picture decoder. A null host pointer leads to the
 * static default object, so callers always get a usable reference. Neither setter takes ownership,
 * so an installed host must live as long as it can be used.
 */
#include "foundation/files/file_service_host.h"

#include <atomic>

namespace kve {
namespace {

FileServiceHost default_host;
std::atomic<FileServiceHost*> current_host{nullptr};
std::atomic<PictureDecoder> picture_decoder{nullptr};

}  // namespace

void FileServiceHost::FatalError(const std::string&) {}
void FileServiceHost::QuitEngine() {}
bool FileServiceHost::AskOkCancel(const std::string&, const std::string&) { return false; }
bool FileServiceHost::AskQuit() { return true; }
std::optional<std::size_t> FileServiceHost::ChooseFromList(const std::string&, const std::string&,
                                                           const std::vector<std::string>&) {
  return std::nullopt;
}
bool FileServiceHost::PumpMessages() { return true; }
void FileServiceHost::EnterModalDialog(bool) {}
std::string FileServiceHost::WindowTitle() { return "KVE"; }
std::optional<std::vector<std::uint8_t>> FileServiceHost::DecodePicture(
    std::span<const std::uint8_t> data) {
  // Loaded once into a local, so the pointer tested for null is the very one called.
  PictureDecoder decoder = picture_decoder.load();
  if (decoder == nullptr) return std::nullopt;
  return decoder(data);
}

void SetPictureDecoder(PictureDecoder decoder) { picture_decoder.store(decoder); }

FileServiceHost& GetFileServiceHost() {
  FileServiceHost* host = current_host.load();
  return host != nullptr ? *host : default_host;
}

void SetFileServiceHost(FileServiceHost* host) { current_host.store(host); }

}  // namespace kve
