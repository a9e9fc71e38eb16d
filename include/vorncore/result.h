/* Result codes of vorncore, and the record that says where a failure was raised.
 *
 * The success codes have their top bit set and two failure codes do not, so the only way to test
 * for success is to compare with VORN_OK (VORN_UPDATER_OK for the updater's functions). */
#ifndef VORNCORE_RESULT_H
#define VORNCORE_RESULT_H

#include <stdint.h>

#define VORN_API __attribute__((visibility("default")))

typedef uint32_t vorn_result;

/* The texts are constants of the library; never free them. */
typedef struct _vorn_result_info { /* NOLINT(bugprone-reserved-identifier) */
  vorn_result code;
  const char* file;
  int line; /* 0 after a success, -1 when the place is unknown */
  const char* function;
} vorn_result_info;

/* Success */
#define VORN_OK 0x80052200u
#define VORN_UPDATER_OK 0x80052152u

/* General */
#define VORN_E_STD_EXCEPTION 0x80000001u     /* out of memory, a number out of range, ... */
#define VORN_E_UNKNOWN_EXCEPTION 0xFFFFFFFFu /* any other exception */
#define VORN_E_FAIL 0x80004005u              /* a failure without a code of its own */
#define VORN_E_POINTER 0x80004006u           /* a required pointer or value is missing */

/* Values and data */
#define VORN_E_INDEX_OUT_OF_RANGE 0x80040200u
#define VORN_E_UNSUPPORTED_FORMAT 0x80040201u
#define VORN_E_INVALID_ARGUMENT 0x80040209u
#define VORN_E_UNEXPECTED 0x80040210u /* unexpected state or data */
#define VORN_E_CODE_POINT_RANGE 0x80040211u
#define VORN_E_MALFORMED_UTF8 0x80040212u
#define VORN_E_MALFORMED_UTF16 0x80040213u
#define VORN_E_END_OF_INPUT 0x80040215u
#define VORN_E_WRONG_KIND 0x8004021Bu    /* a value of another kind than required */
#define VORN_E_GROUP_COUNT 0x8004021Du   /* a match with an unexpected number of groups */
#define VORN_E_BAD_OPERAND 0x8004021Eu   /* Lua's + on other than a number, Boolean or nil */
#define VORN_E_DUPLICATE_KEY 0x8004021Fu /* a rule-set setting that is given twice */
#define VORN_E_CHECKSUM_MISMATCH 0x80040227u
#define VORN_E_CANNOT_OPEN_FILE 0x80040228u
#define VORN_E_BUFFER_TOO_SMALL 0x8004022Au
#define VORN_E_DECODING_FAILED 0x8004022Bu /* of an attachment's transfer encoding */
#define VORN_E_SEMAPHORE_LIMIT 0x8004022Cu /* the system's limit could not be read */
#define VORN_E_SHA1_NULL_DATA 0x80051001u
#define VORN_E_SHA1_FAILED 0x8005100Fu
#define VORN_E_HASH_TABLE_FULL 0x08004221u
#define VORN_E_HASH_LIST_MALFORMED 0x08004222u

/* Lua */
#define VORN_E_LUA_FILE 0x80040501u /* the script file cannot be opened */
#define VORN_E_LUA_SYNTAX 0x80040502u
#define VORN_E_LUA_MEMORY 0x80040503u
#define VORN_E_LUA_RUNTIME 0x80040504u
#define VORN_E_LUA_ERROR_HANDLER 0x80040505u
#define VORN_E_LUA_SCRIPT_NOT_FOUND 0x80040507u
#define VORN_E_LUA_NULL_STATE 0x8004050Bu
#define VORN_E_LUA_UNCONVERTIBLE 0x8004050Cu /* a value that the engine cannot represent */
#define VORN_E_LUA_WRONG_TYPE 0x8004050Fu
#define VORN_E_LUA_GLOBAL_MISSING 0x80040510u
#define VORN_E_LUA_OTHER 0x800405FFu

/* Regular expressions. The argument is PCRE's error number without its sign. */
#define VORN_E_REGEX_MATCH(pcreError) (0x80040A00u + (pcreError))   /* 2 to 23 */
#define VORN_E_REGEX_COMPILE(pcreError) (0x80040B00u + (pcreError)) /* 1 to 52 */
#define VORN_E_REGEX_MATCH_LIMIT VORN_E_REGEX_MATCH(8)
#define VORN_E_REGEX_TOO_DEEP VORN_E_REGEX_MATCH(21)
#define VORN_E_REGEX_OFFSETS 0x80040A18u /* a position or group number that does not exist */

/* DNS look-ups, named after the errors of getaddrinfo */
#define VORN_E_DNS_AGAIN 0x80052341u
#define VORN_E_DNS_BAD_FLAGS 0x80052342u
#define VORN_E_DNS_FAIL 0x80052343u
#define VORN_E_DNS_FAMILY 0x80052344u
#define VORN_E_DNS_MEMORY 0x80052345u
#define VORN_E_DNS_SERVICE 0x80052347u
#define VORN_E_DNS_SOCKET_TYPE 0x80052348u
#define VORN_E_DNS_ADDRESS_FAMILY 0x80052349u
#define VORN_E_DNS_NO_DATA 0x8005234Au
#define VORN_E_DNS_SYSTEM 0x8005234Bu
#define VORN_E_DNS_OTHER 0x8005235Fu

/* HTML */
#define VORN_E_HTML_PARSE 0x80050001u

/* Rule sets */
#define VORN_E_NO_RULE_SET 0x80040D06u      /* none is configured, or the last load failed */
#define VORN_E_RULESET_LOAD 0x80040D08u     /* the updater cannot open a rule set or a component */
#define VORN_E_MANIFEST_MISSING 0x80040D10u /* also one that lists no file */
#define VORN_E_MANIFEST_UNREADABLE 0x80040D11u /* when the index needs its checksum */
#define VORN_E_RULE_FIELD_MISSING 0x80040D12u  /* "name" or "group" */

/* Obfuscation and signing */
#define VORN_E_KEY_GENERATION 0x80052301u
#define VORN_E_KEY_FILE_CREATE 0x80052302u
#define VORN_E_KEY_FILE_WRITE 0x80052303u
#define VORN_E_KEY_UNREADABLE 0x80052304u /* too short, damaged, or the wrong pass phrase */
#define VORN_E_ENCRYPT 0x80052305u        /* hiding or signing failed */
#define VORN_E_DECRYPT 0x80052306u   /* showing failed, or a signature is not the publisher's */
#define VORN_E_CRYPTO_IO 0x80052307u /* a key file is missing, or data is empty or cut short */

/* The engine's life cycle */
#define VORN_E_EMPTY_RULE_SET_PATH 0x80040D09u /* "configpath" is given, but empty */
#define VORN_E_NOT_INITIALIZED 0x80052204u     /* no vorn_sdk_init is outstanding */
#define VORN_E_TRACE_SETUP 0x80052205u

/* The updater */
#define VORN_E_UPDATER_NOT_STARTED 0x80052153u
#define VORN_E_UPDATER_ALREADY_INITIALIZED 0x80052156u
#define VORN_E_UPDATER_NOT_INITIALIZED 0x80052157u
#define VORN_E_UPDATE_APPLY 0x80052158u    /* a package, or a whole answer, was not installed */
#define VORN_E_UPDATE_RELOAD 0x80052159u   /* the new rule set could not be published */
#define VORN_E_UPDATE_CALLBACK 0x80052160u /* the host's data callback threw */
#define VORN_E_UPDATER_RUNNING \
  0x80052163u                           /* the service or another call runs, or another updater */
#define VORN_E_PATCH_SOURCE 0x80052165u /* the file that a diff applies to cannot be opened */
#define VORN_E_SIGNATURE_MISMATCH 0x80052308u /* a package was changed after it was signed */

/* The update server's refusals. The argument is its "X-ZO3-Status". */
#define VORN_E_SERVER_STATUS(status) (0x80052320u + (status)) /* 1 to 30 */
#define VORN_E_SERVER_ANSWER 0x8005233Fu /* any other status, none, or an HTTP error */

/* HTTP transfers. The argument is libcurl's error number. */
#define VORN_E_HTTP(curlError) (0x80052100u + (curlError)) /* 1 to 80 */
#define VORN_E_HTTP_OTHER 0x80052151u

#endif
