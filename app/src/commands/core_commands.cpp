// Commands of the core computations: amounts in words, shaping for devices
// that do not shape, and PBKDF2 (which the dispatcher runs on the blocking
// pool).

#include "commands/commands.hpp"

#include "kesto/core/arabic_shaping.hpp"
#include "kesto/core/bytes.hpp"
#include "kesto/core/hex.hpp"
#include "kesto/core/pbkdf2.hpp"
#include "kesto/core/tafqeet.hpp"

namespace kesto::app::commands {

// The context is unnamed because the result depends on the arguments alone. A missing currency
// becomes an empty text, while missing decimal places are passed on as an empty optional, leaving
// that default to the core function.
CommandResult native_tafqeet(CommandContext&, const CommandArgs& args) {
  const auto amount = args.number("amount");
  if (!amount) return fail(amount.error());
  const auto currency = args.optional_string("currency");
  if (!currency) return fail(currency.error());
  const auto decimal_places = args.optional_u32("decimalPlaces");
  if (!decimal_places) return fail(decimal_places.error());
  return core::amount_to_arabic_words(*amount, currency->value_or(""), *decimal_places);
}

// The shaped text is returned directly: once the argument is read, this command has no error path
// of its own.
CommandResult native_shape_arabic_bidi(CommandContext&, const CommandArgs& args) {
  const auto text = args.string("text");
  if (!text) return fail(text.error());
  return core::shape_arabic_bidi(*text);
}

CommandResult native_pbkdf2_sha256(CommandContext&, const CommandArgs& args) {
  const auto password = args.string("password");
  if (!password) return fail(password.error());
  const auto salt = args.string("salt");
  if (!salt) return fail(salt.error());
  const auto iterations = args.u32("iterations");
  if (!iterations) return fail(iterations.error());
  // Read as optional, so three outcomes exist: an error for a value that cannot be read, a given
  // length, or none.
  const auto key_length = args.optional_unsigned_integer("dkLen");
  if (!key_length) return fail(key_length.error());

  // Password and salt go in as the bytes of their text; a salt written in hex is not decoded
  // first. Without dkLen the key has 32 bytes, the length of one SHA-256 output.
  const auto key = core::pbkdf2_hmac_sha256(core::text_bytes(*password), core::text_bytes(*salt), *iterations,
                                            key_length->value_or(32));
  // A refusal by the derivation itself is passed on with its own message, separate from the
  // argument errors above.
  if (!key) return fail(key.error());
  return core::hex_lower(*key);
}

}  // namespace kesto::app::commands
