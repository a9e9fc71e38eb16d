-- Walks the tree of the message and hands its nodes to the rule groups of rules.lua. A node is
-- built only when it is first asked for.

-- The children of one kind of all the given nodes.
local function children(nodes, kind)
  local found = {}
  for _, node in ipairs(nodes) do
    for _, child in ipairs(node:GetChildren(NodeType[kind]())) do found[#found + 1] = child end
  end
  return found
end

local function check_lists(context, headers)
  local senders = children(headers, "NormalizedHeaders")[1]:GetNode():GetValue("from:addrs")
  if not senders then return end
  if context:ExecuteTest("blackwhitetest", senders, context:GetFromWhite()) then
    context:Fire("SENDER_WHITE_LISTED")
  end
  if context:ExecuteTest("blackwhitetest", senders, context:GetFromBlack()) then
    context:Fire("SENDER_BLACK_LISTED")
  end
end

function main(context)
  local root = {context:GetDecompositionRoot()}
  local headers = children(children(root, "RawHeaders"), "Headers")
  local parts = children(children(root, "RawBody"), "Body")
  local uris = children(parts, "Uris")

  check_lists(context, headers)
  context:ExecuteRuleGroup("headers", headers)
  context:ExecuteRuleGroup("text", children(parts, "ParsedBody"))
  context:ExecuteRuleGroup("html", children(parts, "HtmlHistoryTagsAttr"))
  context:ExecuteRuleGroup("uris", uris)
  context:ExecuteRuleGroup("domains", children(children(uris, "DomainUris"), "Domains"))

  if context:RuleFired("TEXT_CLICK_HERE") and context:RuleFired("TEXT_REMOVAL_OFFER") then
    context:Fire("BULK_ADVERTISEMENT")
  end
end
