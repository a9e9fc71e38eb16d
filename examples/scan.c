/* A small host: scans mail files and prints the rules that fire.
 * Usage: scan RULESET_FOLDER MAIL... */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vorncore/vorncore.h>

/* A mail server would keep such a text for each of its users. */
static const char preferences[] = "whitelist_from *@friends.example\n";

/* Turns a result into 1 or 0, so that calls can be chained with && and stop at the first failure.
   Flushing stdout first keeps the message behind the lines already printed. */
static int succeeded(vorn_result result, const char* subject, const char* action) {
  if (result == VORN_OK) return 1;
  fflush(stdout);
  fprintf(stderr, "scan: %s: cannot %s (result 0x%08X)\n", subject, action, (unsigned)result);
  return 0;
}

static int print_rule(vorn_Scanner* scanner, vorn_Policy* policy, double score, const char* name,
                      const unsigned char* description) {
  (void)scanner, (void)policy;
  return printf("%8.1f  %-22s %s\n", score, name, (const char*)description);
}

static int print_result(vorn_Scanner* scanner, vorn_Policy* policy, const char* versions,
                        double score, double phish_score, int is_phish) {
  (void)scanner, (void)policy, (void)versions, (void)phish_score;
  return printf("%8.1f  total, phishing: %s\n", score, is_phish ? "yes" : "no");
}

/* The caller frees the bytes. After a failure: NULL, with the cause in errno. */
static char* read_all(FILE* file, size_t* size) {
  char* bytes = NULL;
  size_t capacity = 0;
  /* The read sits in the loop's step, after the body has made room: 65,536 bytes, then 196,608 in
     all. An empty file therefore still gives a non-null buffer, with size 0. */
  for (*size = 0; !feof(file); *size += fread(bytes + *size, 1, capacity - *size, file)) {
    capacity = 2 * capacity + 65536;
    /* A read error shows up here on the next pass. The separate pointer keeps the old block
       reachable, so it can be freed if realloc fails. */
    char* larger = ferror(file) ? NULL : realloc(bytes, capacity);
    if (!larger) {
      free(bytes);
      return NULL;
    }
    bytes = larger;
  }
  return bytes;
}

static int scan_file(vorn_Scanner* scanner, const char* path) {
  size_t size = 0;
  FILE* file = fopen(path, "rb");
  char* mail = file ? read_all(file, &size) : NULL;
  /* Saved at once, since fclose may change errno. */
  const int cause = errno;
  if (file) fclose(file);
  if (!mail) {
    char action[256];
    snprintf(action, sizeof action, "read the file: %s", strerror(cause));
    return succeeded(VORN_E_CANNOT_OPEN_FILE, path, action);
  }

  /* Printed ahead of the scan, whose callbacks print the rules beneath it. */
  printf("%s\n", path);
  const int ok = succeeded(vorn_scanner_set_scan_data(NULL, scanner, size, mail), path,
                           "hand the message over") &&
                 succeeded(vorn_scanner_scan_data(NULL, scanner, print_result, print_rule), path,
                           "scan the message");
  free(mail);
  return ok;
}

static vorn_result load_rules(const char* folder) {
  char options[4096];
  const vorn_endpoint_t endpoint = {options};
  /* snprintf returns the length the full text needs, so a folder of more than 4,082 bytes is
     refused instead of being cut short. */
  if (snprintf(options, sizeof options, "\"configpath=%s\"", folder) >= (int)sizeof options) {
    return VORN_E_INVALID_ARGUMENT;
  }
  return vorn_policy_set_spamd_endpoint(NULL, NULL, &endpoint);
}

/* Relies on the null pointer that ends argv to stop. Both handles start as NULL, so the deletes at
   the end get a defined value even when setup stopped early. */
static int scan_files(char** paths) {
  vorn_PrefsSet* prefs = NULL;
  vorn_Scanner* scanner = NULL;
  const int ready =
      succeeded(vorn_prefs_set_new_narrow(NULL, preferences, &prefs), "vorncore",
                "read the preferences") &&
      succeeded(vorn_scanner_new(NULL, NULL, &scanner), "vorncore", "create a scanner") &&
      succeeded(vorn_scanner_set_prefs_set(NULL, scanner, prefs), "vorncore",
                "give the scanner its preferences");

  int ok = ready;
  /* &= remembers a failure yet lets the remaining files be scanned. */
  for (; ready && *paths; ++paths) ok &= scan_file(scanner, *paths);

  vorn_scanner_delete(NULL, &scanner);
  vorn_prefs_set_delete(NULL, &prefs);
  return ok;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("Usage: scan RULESET_FOLDER MAIL...\n", stderr);
    return EXIT_FAILURE;
  }
  if (!succeeded(vorn_sdk_init(NULL, NULL), "vorncore", "start")) return EXIT_FAILURE;
  /* Rules are loaded before any scanner exists, and a failure there skips the scans but still
     reaches the uninit. */
  const int ok =
      succeeded(load_rules(argv[1]), argv[1], "load the rule set") && scan_files(argv + 2);
  vorn_sdk_uninit(NULL);
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
