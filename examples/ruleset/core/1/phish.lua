-- Runs after main.lua and gives the phishing flag.
function isphishex(context)
  return context:PhishRuleCount() >= 2 and context:PhishScore() >= 4
end
