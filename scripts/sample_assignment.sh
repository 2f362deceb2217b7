# Sourced by demo.sh and desktop.sh: seeds the reference server with a whole sample assignment,
# every part each estimating system imports (memo files included) taken from the sample estimates,
# and a MIE file.
#   seed_sample_assignment SERVER DATA GUID ESTIMATES MIE_FILE MIE_GUID

# The file of the sample set whose name is base+suffix in any letter case; "" when there is none.
sample_file() {
  find "$1" -maxdepth 1 -type f -iname "$2" | head -1
}

seed_sample_assignment() {
  local server=$1 data=$2 guid=$3 est=$4 mie=$5 mie_guid=$6
  local parts=() part suffix file
  # Mitchell layout from the lettered set 12345 (12345a.ad1, 12345a.dbt ...); CCC and ADP from 67890.
  for part in env:12345.env ad1:12345a.ad1 ad2:12345b.ad2 veh:12345v.veh ad1dbt:12345a.dbt \
    ad2dbt:12345b.dbt vehdbt:12345v.dbt; do
    file=$(sample_file "$est" "${part#*:}")
    [ -n "$file" ] && parts+=(--part "MIT201${part%%:*}=$file")
  done
  for suffix in env ad1 ad2 veh dbt; do
    file=$(sample_file "$est" "67890.$suffix")
    [ -n "$file" ] && parts+=(--part "CCC201$suffix=$file" --part "ADP201$suffix=$file")
  done
  "$server" seed-assignment --data "$data" --guid "$guid" --claim CLM-2026-0042 \
    --policy POL-778899 --company 'Acme Mutual' --basename 12345 \
    --part EMSEnvelope="$(sample_file "$est" 12345.env)" --part MIEassign="$mie" "${parts[@]}"
  "$server" seed-mie --data "$data" --guid "$mie_guid" --file "$mie"
}
