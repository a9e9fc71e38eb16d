-- The filter of a host's preference set runs in this script's state, and so can call what is
-- defined here. When it returns true, main.lua is skipped:
--
--   function filtertest(context) return is_larger_than(context, 1000000) end

function is_larger_than(context, bytes)
  return #context:GetDecompositionRoot():GetNode():GetData() > bytes
end
