#pragma once

#include <optional>
#include <string>
#include <string_view>

// The steps that UriDecoder is made of. Each takes any bytes, in linear time. The tests hold each
// against the regular expression that defines it.
namespace ZazeDovo::Engine::Common::Util::UriSteps {

// Another reading of a URI; nothing when the step does not apply.
using Offer = std::optional<std::string>;

// "http://h%20t%20t%20p://a" gives "http://a".
Offer HandleSpaceScheme(std::string_view uri);

// "%20" gives a space, and "%2E" a dot.
Offer ConvertSpaceTriplet(std::string_view uri);
Offer ConvertDotTriplet(std::string_view uri);

// A mix of slashes and backslashes after the scheme gives two slashes.
Offer FixSlashObfuscations(std::string_view uri);

// Takes white space and "%20" out of a host that has a path, and ends the path at a line feed.
Offer StripSpaceInHost(std::string_view uri);

void RemoveLinefeed(std::string& uri);

// The steps from here on expect that RemoveLinefeed has run.
void TrimLeadingSpace(std::string& uri);
void TrimTrailingingSpace(std::string& uri);

// "http:a" becomes "http://a", and "http://a?q" becomes "http://a/?q".
void EnforceDblSlashAfterProto(std::string& uri);
void EnforceSnglSlashBetweenHostAndParams(std::string& uri);

// Both decode the references to printable characters, also those that a decoded "&" begins.
void HandleHtmlDecEncoding(std::string& uri);
void HandleHtmlHexEncoding(std::string& uri);

// Writes a host that is one number, or has hexadecimal octets, as dotted decimal without its user
// information. Only for http and https, with a path and without a port.
Offer DecodeHost(std::string_view uri);

// Decodes the escapes of printable characters, drops those of line ends, and escapes the bytes
// that may not stand in a URI.
void UrlEncode(std::string& uri);

// Both tell whether they changed the URI: "http://a/http://b" becomes "http://b" by the first,
// and "http://https://b" becomes "https://b" by the second.
bool StripRedirector(std::string& uri);
bool StripDupProtocol(std::string& uri);

}  // namespace ZazeDovo::Engine::Common::Util::UriSteps
