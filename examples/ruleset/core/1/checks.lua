-- The functions behind the script rules. Each gets a node and the rule's arguments, and must return
-- a Boolean.

local function count(text, pattern)
  return select(2, text:gsub(pattern, ""))
end

-- Whether capitals make up more than that share of the subject's letters.
function subject_shouts(headers, share)
  local subject = headers:GetNode():GetValue("subject") or ""
  local letters = count(subject, "[A-Za-z]")
  return letters >= 10 and count(subject, "[A-Z]") > share * letters
end

function has_any_domain(domains, ...)
  for _, domain in ipairs({...}) do
    if domains:GetNode():Exists(domain) then return true end
  end
  return false
end
