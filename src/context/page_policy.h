#pragma once

#include <string>
#include <string_view>

#include "context/assets.h"

namespace kvaro {

/// What our page may run and load: scripts from our own scheme alone, never made from text; styles from there, or in
/// an element that carries `style_nonce`; images also from the vault and data addresses; fonts from our scheme. No
/// connection, frame, plug-in, medium, worker, base address or form target, and no page may frame ours.
std::string page_policy(std::string_view style_nonce);

/// A file of our page as it is sent, under a policy whose nonce is new each time. An HTML file gets the nonce in its
/// `<meta name="style-nonce" content="">`, from which the page's scripts take it.
Asset with_page_policy(Asset file);

}  // namespace kvaro
