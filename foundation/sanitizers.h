#pragma once
// QOR_ADDRESS_SANITIZER is defined in builds with the address sanitizer
// (and its leak checker), whichever compiler made them.
#if defined(__SANITIZE_ADDRESS__)
#define QOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_ADDRESS_SANITIZER 1
#endif
#endif
