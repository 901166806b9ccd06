// Props from bone trees (filled below).
