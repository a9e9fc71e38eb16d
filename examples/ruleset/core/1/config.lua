config = {
  -- Run every rule, also once the score has reached the host's threshold.
  thresholdDropout = false,

  -- Picks the domain out of a URI. Taking the last two labels is wrong for suffixes such as
  -- "co.uk"; a real rule set lists those.
  tlds = Regex.new([[(?i)^https?://(?:[^/?#]*[.@])?([a-z0-9-]+\.[a-z]+)(?:[:/?#]|$)]]),
}
