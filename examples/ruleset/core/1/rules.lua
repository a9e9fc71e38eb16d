-- A rule runs on the nodes that main.lua hands to its group, and fires at most once. The scores are
-- set by hand, so that mail above 5 is likely spam.

local re = Regex.new

-- Group "headers": a map from lower-case field names to their decoded texts.

Rule{name = "SUBJECT_MONEY", group = "headers", score = 1.5,
  type = "regexnamed",
  params = {name = "subject", value = re[[(?i)\$\d|\b(?:free|cash|save|earn)\b]]},
  descriptions = {en = "The subject promises money", de = "Der Betreff verspricht Geld"}}

Rule{name = "SUBJECT_PADDED", group = "headers", score = 2.5,
  type = "regexnamed", params = {name = "subject", value = re[[\S {6,}\S+$]]},
  descriptions = {en = "The subject hides a tag behind blanks"}}

Rule{name = "SUBJECT_SHOUTS", group = "headers", score = 2,
  type = "scripttest", params = {"checks.lua", "subject_shouts", {0.7}},
  descriptions = {en = "The subject is mostly capitals"}}

Rule{name = "FROM_NUMBERED", group = "headers", score = 1.5,
  type = "regexnamed", params = {name = "from", value = re[[(?i)[a-z]\d{3,}\w{0,20}@]]},
  descriptions = {en = "The sender's address has a serial number"}}

Rule{name = "TO_HIDDEN", group = "headers", score = 1.5,
  type = "regexnamed", params = {op = "OR", operand = {
    {name = "to", value = re[[(?i)undisclosed]]},
    {op = "NOT", operand = {{name = "to", value = re[[@]]}}}}},
  descriptions = {en = "No recipient is named"}}

Rule{name = "IS_A_REPLY", group = "headers", score = -1.5,
  type = "regexnamed", params = {op = "AND", operand = {
    {name = "subject", value = re[[(?i)\bre:]]},
    {name = "in-reply-to", value = re[[@]]}}},
  descriptions = {en = "Answers an earlier message"}}

-- Group "text": the text of each part, without markup and with its white space collapsed.

Rule{name = "TEXT_CLICK_HERE", group = "text", score = 1.5,
  type = "regex", params = re[[(?i)\bclick (?:here|below)\b]],
  descriptions = {en = "Asks for a click"}}

Rule{name = "TEXT_REMOVAL_OFFER", group = "text", score = 2,
  type = "regex", params = re[[(?i)\b(?:to be removed|opt[- ]?out|future (?:mailings|offers))\b]],
  descriptions = {en = "Offers removal from a mailing list"}}

Rule{name = "TEXT_URGES", group = "text", score = 1.5,
  type = "regex", params = re[[(?i)\b(?:(?:act|order|call) (?:now|today)|limited time)\b]],
  descriptions = {en = "Urges the reader to buy"}}

Rule{name = "TEXT_EXCLAIMS", group = "text", score = 1,
  type = "regex", params = re[[!!!]],
  descriptions = {en = "Has a row of exclamation marks"}}

-- A rule with a trigger runs only on a text that has this word, so thousands of them cost little.

Rule{name = "WORD_MORTGAGE", group = "text", trigger = "mortgage", score = 2,
  type = "regex", params = re[[(?i)\b(?:refinanc|lowest rates?|lenders)]],
  descriptions = {en = "Sells a mortgage"}}

Rule{name = "WORD_GUARANTEED", group = "text", trigger = "guaranteed", score = 1.5,
  type = "regex", params = re[[(?i)100%|\b(?:money|income|free)\b]],
  descriptions = {en = "Guarantees a gain"}}

Rule{name = "WORD_MILLION", group = "text", trigger = "million", score = 3,
  type = "regex", params = re[[(?i)\b(?:next of kin|strictly confidential|foreign account)\b]],
  descriptions = {en = "Offers a share of a fortune"}}

-- The prefix "PHISH_" and the phishing score are what phish.lua counts.
Rule{name = "PHISH_ASKS_FOR_LOGIN", group = "text", trigger = "account",
  score = 2.5, phishscore = 2,
  type = "regex", params = re[[(?i)\b(?:verify|confirm) your (?:account|password|identity)\b]],
  descriptions = {en = "Asks the reader to confirm an account"}}

-- Group "html": the tags of each HTML part, as in: a,href="http://example.org/" /a

Rule{name = "HTML_HUGE_FONT", group = "html", score = 1,
  type = "regex", params = re[[(?i),size="(?:[5-7]|\+[2-4])"]],
  descriptions = {en = "Has very large letters"}}

Rule{name = "HTML_RED_FONT", group = "html", score = 1,
  type = "regex", params = re[[(?i),color="(?:red|#?ff0000)"]],
  descriptions = {en = "Has red letters"}}

Rule{name = "PHISH_PASSWORD_FIELD", group = "html", score = 2.5, phishscore = 3,
  type = "regex", params = re[[(?i),type="password"]],
  descriptions = {en = "Has a form that takes a password"}}

-- Group "uris": the decoded links of each part. Group "domains": the set of their domains.

Rule{name = "URI_NUMERIC_HOST", group = "uris", score = 2, phishscore = 1,
  type = "regex", params = re[[^https?://\d+\.\d+\.\d+\.\d+(?:[:/]|$)]],
  descriptions = {en = "Links to an address without a name"}}

Rule{name = "URI_REMOVAL", group = "uris", score = 1.5,
  type = "regex", params = re[[(?i)\b(?:remove|optout)]],
  descriptions = {en = "Links to a removal page"}}

Rule{name = "URI_KNOWN_DOMAIN", group = "domains", score = 4,
  type = "scripttest",
  params = {"checks.lua", "has_any_domain", {"bargains.example", "pills.example"}},
  descriptions = {en = "Links to a domain known for spam"}}

-- Group "custom": rules without a test, which main.lua fires by name.

-- Anyone can write any sender into a message; a real rule set asks for more before it trusts one.
Rule{name = "SENDER_WHITE_LISTED", group = "custom", score = -10,
  descriptions = {en = "The sender is on the white list"}}

Rule{name = "SENDER_BLACK_LISTED", group = "custom", score = 10,
  descriptions = {en = "The sender is on the black list"}}

Rule{name = "BULK_ADVERTISEMENT", group = "custom", score = 1,
  descriptions = {en = "Asks for a click and offers removal"}}
