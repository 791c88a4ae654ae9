// One editor connection's conversation, after its handshake: the bytes the server sent are
// taken message by message (only whole ones), answered into `out`, and applied to the game's
// variables through the registry. No sockets here, so any bytes can be fed to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tweaklink/registry.h"
#include "tweaklink/wire.h"

namespace tweaklink::detail {

class EditorSession {
 public:
  EditorSession(Registry& registry, std::string listName);
  ~EditorSession();

  // The object list, which opens the editor's list window.
  void begin(Writer& out);
  void sendObjects(Writer& out);

  // Handles every whole message at the start of the bytes and returns how many bytes it
  // took; the rest waits for more. `atEnd`: no more bytes will follow.
  std::size_t process(const std::uint8_t* data, std::size_t size, bool atEnd, Writer& out);

  // The server said goodbye, or sent what cannot be followed; nothing more is taken.
  bool closed() const { return closed_; }
  // The goodbye: a waiting call still running is ended first, so the server's editor is not
  // left locked behind it.
  void sayGoodbye(Writer& out);

 private:
  enum class Step { taken, needMore };
  const std::uint8_t* numbers(const std::uint8_t* p, const std::uint8_t* end);
  Step step(Reader& in, bool atEnd, Writer& out);
  Step message(Reader& in, Writer& out);
  Step value(Reader& in);
  Step answer(Reader& in, bool atEnd, Writer& out);
  void startCall(int id, Writer& out);
  void endCallIfDone(Writer& out);
  void close(const std::string& why);

  Registry& registry_;
  std::string listName_;
  std::unique_ptr<CallState> call_;
  bool closed_ = false;
  bool saidGoodbye_ = false;
};

}  // namespace tweaklink::detail
